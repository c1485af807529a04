/*
 * Reads a skin from its JSON resource and checks it on the way in. Load tests the name, reads the
 * file from the machine's content, then fills a local Skin field by field through the small
 * readers above it. Every failure returns no skin and leaves one message in `error`, so a caller
 * never gets a half-filled result.
 */
#include "game/character/Skin.h"

#include "engine/Fields.h"
#include "engine/Machine.h"

namespace quillet {

namespace {

constexpr size_t kMaxNameLength = 64;

// A missing key is accepted and adds nothing, while null or any other non-array value is an error.
// Names read before a bad entry stay in `out`; Load then drops the whole skin.
bool ReadParts(const nlohmann::json& j, const char* key, std::vector<std::string>& out,
               std::string& error) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_array()) {
        error = std::string(key) + ": expected a list of template names";
        return false;
    }
    for (const auto& p : *it) {
        if (!p.is_string()) {
            error = std::string(key) + ": expected a list of template names";
            return false;
        }
        out.push_back(p.get<std::string>());
    }
    return true;
}

// Absent and null both leave `out` unset. The colour is parsed into a local first, so a failed
// parse does not touch `out`.
bool ReadMaterial(const nlohmann::json& j, FieldContext& ctx, std::optional<Color>& out,
                  std::string& error) {
    auto it = j.find("material");
    if (it == j.end() || it->is_null()) return true;
    Color c;
    if (!FieldReader<Color>::Read(*it, c, ctx)) {
        error = "material: " + ctx.error;
        return false;
    }
    out = c;
    return true;
}

bool ReadOptionalText(const nlohmann::json& j, const char* key, std::optional<std::string>& out,
                      std::string& error) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) {
        error = std::string(key) + ": expected a text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

}  // namespace

bool Skin::IsValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    // Dots and slashes fail here, which keeps a name such as ../x out of the file path that Load
    // builds.
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<Skin> Skin::Load(GameObject& reader, const std::string& name, std::string& error) {
    Machine& machine = reader.machine();
    if (!IsValidName(name)) {
        error = "\"" + name + "\" is not a skin name";
        return std::nullopt;
    }
    std::string readError;
    std::string file = "skins/" + name + ".json";
    auto j = machine.content().ReadJson(file, readError);
    if (!j) {
        error = readError;
        return std::nullopt;
    }
    if (!j->is_object()) {
        error = file + ": expected an object";
        return std::nullopt;
    }
    Skin skin;
    skin.name = name;
    std::string fieldError;
    FieldContext ctx{machine, reader, reader, {}, {}};
    // The chain stops at the first reader that fails, so the message names one field, as in
    // "skins/hero.json: headParts: expected a list of template names".
    if (!ReadOptionalText(*j, "mesh", skin.mesh, fieldError) ||
        !ReadMaterial(*j, ctx, skin.material, fieldError) ||
        !ReadParts(*j, "headParts", skin.headParts, fieldError) ||
        !ReadParts(*j, "backParts", skin.backParts, fieldError)) {
        error = file + ": " + fieldError;
        return std::nullopt;
    }
    return skin;
}

}  // namespace quillet
