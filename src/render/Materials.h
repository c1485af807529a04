#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Color.h"
#include "engine/Math.h"

namespace quillet {
class ContentLoader;
class GameObject;
class Machine;
}  // namespace quillet

namespace quillet::render {

/// How the mesh shader paints a surface; the number travels in a solid's `material.x`.
enum class MaterialKind : int {
    Plain = 0,
    Floor = 1,    // tiles with a faint grid and a slow variation (y tile size, z grid, w variation)
    Block = 2,    // walls and cover: lit top, bevelled edges, dark foot (y bevel, z top, w foot)
    PitWall = 3,  // falls away into darkness
    Hazard = 4,   // diagonal warning stripes in the colour and near black (y stripe width)
    Contact = 5,  // a soft shadow on the ground, fading over y units beyond its core
    Ring = 6,     // a flat ring (y inner radius as a share, z fill alpha)
    Water = 7,    // moving ripples and glints (y ripple scale)
    Terrain = 8,  // ground beyond the arena: patches and specks (y patch size, z contrast)
    Crate = 9,    // a pickup's crate: framed faces (y frame width)
};

/// A named look: its kind and its three numbers, and an optional colour in place of the
/// object's own.
struct Material {
    MaterialKind kind = MaterialKind::Plain;
    Vec3 params{0.0f};
    std::optional<Color> color;
    /// As it travels in a solid.
    Vec4 packed() const { return {static_cast<float>(kind), params}; }
};

/// A colour written "#RRGGBB" (opaque), or nothing when it is not one.
std::optional<Color> ParseHexColor(const nlohmann::json& j);

/// The renderer's looks from content/render/materials.json: named materials and the rules that
/// give the objects of a map theirs ({"under": parent name, "layer": layer name, "name": name
/// prefix, "material": name}; the first rule whose given parts all match wins).
class MaterialTable {
public:
    /// False with the reason when the data is malformed; a table stays empty then.
    bool Parse(const nlohmann::json& j, std::string* error);
    /// Reads the file once; a missing or broken file leaves the table empty (said on stderr).
    void Load(const ContentLoader& content);
    bool loaded() const { return loaded_; }

    const Material* Find(const std::string& name) const;
    /// The material the rules give this object, or null.
    const Material* For(Machine& machine, const GameObject& object) const;
    /// Depth below the floor at which everything has faded to black.
    float voidDepth() const { return voidDepth_; }
    /// The most pixels the 3D picture is drawn at before it is scaled to the window (0: no limit).
    long sceneMaxPixels() const { return sceneMaxPixels_; }
    /// A round primitive whose radius covers fewer pixels of the 3D picture than this is drawn
    /// with fewer faces (0: never).
    float coarsePixels() const { return coarsePixels_; }

private:
    struct Rule {
        std::string under, layer, name, material;
    };
    std::vector<std::pair<std::string, Material>> materials_;
    std::vector<Rule> rules_;
    float voidDepth_ = 6.0f;
    long sceneMaxPixels_ = 0;
    float coarsePixels_ = 0.0f;
    bool loaded_ = false;
};

}  // namespace quillet::render
