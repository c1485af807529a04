#pragma once

#include <map>
#include <string>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

enum class PrimitiveKind { None, Box, Sphere, Capsule, Cylinder, Cone, Plane };

/// What an object looks like: a primitive shape ("box", "sphere", "capsule", "cylinder",
/// "cone", "plane") or a named mesh from content, in a material colour. The windowed client
/// draws it; headless machines only keep it. Disabled, it is not drawn.
class MeshRenderer final : public Component {
public:
    std::string mesh = "box";
    /// The material's main colour ("_Color"), its alpha the opacity.
    Color color = Color::White();
    /// Other named colours of the material ("_EmissionColor"...).
    std::map<std::string, Color> colors;

    static void Describe(Fields<MeshRenderer>& f) {
        f.add("mesh", &MeshRenderer::mesh)
            .add("color", &MeshRenderer::color)
            .add("colors", &MeshRenderer::colors);
    }

    /// The primitive `mesh` names, or None for a named mesh.
    PrimitiveKind primitive() const;
    static PrimitiveKind ParsePrimitive(const std::string& name);

    /// A material colour by name; "_Color" is `color`.
    void SetColor(const std::string& name, const Color& c);
    Color GetColor(const std::string& name) const;
};

}  // namespace quillet
