/*
 * Reads render/materials.json into named materials and an ordered list of rules that assign them
 * to scene objects. Load runs once and hands the data to Parse, which fills the materials before
 * the rules because each rule is checked against the names already read. Afterwards Find looks a
 * material up by name and For by object. Both return pointers into materials_, which hold only
 * until Parse runs again.
 */
#include "render/Materials.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/ContentLoader.h"
#include "engine/GameObject.h"
#include "engine/Layers.h"
#include "engine/Machine.h"

namespace quillet::render {

namespace {

// Maps the file's kind names to the enum. A kind without a row here is refused by Parse.
const std::pair<const char*, MaterialKind> kKinds[] = {
    {"plain", MaterialKind::Plain},     {"floor", MaterialKind::Floor},
    {"block", MaterialKind::Block},     {"pit_wall", MaterialKind::PitWall},
    {"hazard", MaterialKind::Hazard},   {"contact", MaterialKind::Contact},
    {"ring", MaterialKind::Ring},       {"water", MaterialKind::Water},
    {"terrain", MaterialKind::Terrain}, {"crate", MaterialKind::Crate},
};

}  // namespace

// Accepts exactly '#' and six hex digits in either case; "#F80" or a non-string gives nullopt.
// "#FF8000" becomes red 1, green 128 / 255 = 0.502, blue 0, with alpha fixed at 1.
std::optional<Color> ParseHexColor(const nlohmann::json& j) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        if (s.size() != 7 || s[0] != '#') return std::nullopt;
        unsigned v = 0;
        for (size_t i = 1; i < 7; ++i) {
            char c = s[i];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return std::nullopt;
            // Each digit shifts the value up by four bits, so six of them fill 24 bits: red on
            // top, blue at the bottom.
            v = v * 16 + static_cast<unsigned>(d);
        }
        return Color{((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f,
                     1.0f};
    }
    return std::nullopt;
}

// Writes straight into the table. On failure both lists are emptied, so no half-read set of rules
// is used and Find and For return null; the numbers already read are kept.
bool MaterialTable::Parse(const nlohmann::json& j, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        materials_.clear();
        rules_.clear();
        return false;
    };
    if (!j.is_object()) return fail("not an object");
    // A second Parse replaces the lists instead of adding to them. The numbers below keep their
    // current value when their key is missing.
    materials_.clear();
    rules_.clear();
    if (auto it = j.find("voidDepth"); it != j.end()) {
        if (!it->is_number() || it->get<float>() <= 0.0f) return fail("voidDepth: not > 0");
        voidDepth_ = it->get<float>();
    }
    if (auto it = j.find("sceneMaxPixels"); it != j.end()) {
        // Needs a JSON integer, so 2.0 is refused as well as -1.
        if (!it->is_number_integer() || it->get<long>() < 0)
            return fail("sceneMaxPixels: not a whole number >= 0");
        sceneMaxPixels_ = it->get<long>();
    }
    if (auto it = j.find("coarsePixels"); it != j.end()) {
        if (!it->is_number() || it->get<float>() < 0.0f || it->get<float>() > 4096.0f)
            return fail("coarsePixels: a number of pixels from 0 to 4096");
        coarsePixels_ = it->get<float>();
    }
    if (auto it = j.find("materials"); it != j.end()) {
        if (!it->is_object()) return fail("materials: not an object");
        for (const auto& [name, m] : it->items()) {
            Material material;
            std::string kind = m.value("kind", std::string("plain"));
            bool known = false;
            for (const auto& [n, k] : kKinds)
                if (kind == n) {
                    material.kind = k;
                    known = true;
                }
            if (!known) return fail(fmt::format("materials.{}: unknown kind \"{}\"", name, kind));
            if (auto p = m.find("params"); p != m.end()) {
                // Fewer than three numbers are fine; the remaining parameters keep their defaults.
                if (!p->is_array() || p->size() > 3)
                    return fail(fmt::format("materials.{}.params: not up to 3 numbers", name));
                for (size_t i = 0; i < p->size(); ++i) {
                    if (!(*p)[i].is_number())
                        return fail(fmt::format("materials.{}.params: not a number", name));
                    material.params[static_cast<int>(i)] = (*p)[i].get<float>();
                }
            }
            if (auto c = m.find("color"); c != m.end()) {
                material.color = ParseHexColor(*c);
                if (!material.color)
                    return fail(fmt::format("materials.{}.color: not #RRGGBB", name));
            }
            materials_.emplace_back(name, material);
        }
    }
    if (auto it = j.find("rules"); it != j.end()) {
        if (!it->is_array()) return fail("rules: not a list");
        for (const auto& r : *it) {
            if (!r.is_object() || !r.contains("material") || !r["material"].is_string())
                return fail("rules: each needs a material");
            // A missing condition becomes an empty string, which For skips. A rule with only a
            // material therefore fits any object that reaches it.
            Rule rule{r.value("under", ""), r.value("layer", ""), r.value("name", ""),
                      r["material"].get<std::string>()};
            // Checked here so that a misspelt name is reported on loading, and For can rely on its
            // Find succeeding.
            if (!Find(rule.material))
                return fail(fmt::format("rules: no material \"{}\"", rule.material));
            rules_.push_back(std::move(rule));
        }
    }
    return true;
}

void MaterialTable::Load(const ContentLoader& content) {
    if (loaded_) return;
    // Set before reading, so a missing or malformed file is reported once even though callers may
    // call on each frame.
    loaded_ = true;
    std::string error;
    auto j = content.ReadJson("render/materials.json", error);
    if (!j) {
        fmt::print(stderr, "renderer: no materials: {}\n", error);
        return;
    }
    if (!Parse(*j, &error)) fmt::print(stderr, "renderer: render/materials.json: {}\n", error);
}

const Material* MaterialTable::Find(const std::string& name) const {
    for (const auto& [n, m] : materials_)
        if (n == name) return &m;
    return nullptr;
}

// The first rule whose conditions all hold decides, so narrow rules must stand before broad ones
// in the file. `name` matches as a prefix, while `layer` and `under` must match in full.
const Material* MaterialTable::For(Machine& machine, const GameObject& object) const {
    for (const Rule& rule : rules_) {
        if (!rule.name.empty() && object.name().rfind(rule.name, 0) != 0) continue;
        if (!rule.layer.empty() &&
            machine.content().layers().LayerToName(object.layer()) != rule.layer)
            continue;
        if (!rule.under.empty()) {
            // Looks at the direct parent only; an object without a parent fails any rule that has
            // `under`.
            const Transform* parent = object.transform().parent();
            if (!parent || parent->gameObject().name() != rule.under) continue;
        }
        return Find(rule.material);
    }
    // No rule fits, so the caller must be ready for null.
    return nullptr;
}

}  // namespace quillet::render
