#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Color.h"

namespace quillet {

class GameObject;

/// A skin resource: content/skins/<name>.json, {"mesh": "hero_07", "material": "#RRGGBB" (or
/// [r, g, b, a]), "headParts": [template...], "backParts": [template...]}. The mesh and material
/// may be absent; parts are attached at the model's head and back.
struct Skin {
    std::string name;
    std::optional<std::string> mesh;
    std::optional<Color> material;
    std::vector<std::string> headParts;
    std::vector<std::string> backParts;

    /// Skin names travel between members, so only plain names are looked up: letters, digits,
    /// "_" and "-", at most 64 of them (never a path).
    static bool IsValidName(std::string_view name);
    /// The named skin, read from the content of the object's machine; none with the reason in
    /// `error` when the name is not a plain name or the file is missing or malformed.
    static std::optional<Skin> Load(GameObject& reader, const std::string& name,
                                    std::string& error);
};

}  // namespace quillet
