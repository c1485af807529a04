/*
 * Turns the mesh name into a primitive kind and stores material colours by name, keeping the main
 * one in its own field.
 */
#include "engine/render/MeshRenderer.h"

namespace quillet {

namespace {
constexpr const char* kMainColor = "_Color";
}

// The match is exact and case-sensitive: "cube" gives Box, but "Box" gives None and so counts as a
// named mesh.
PrimitiveKind MeshRenderer::ParsePrimitive(const std::string& name) {
    static const std::pair<const char*, PrimitiveKind> kKinds[] = {
        {"box", PrimitiveKind::Box},           {"cube", PrimitiveKind::Box},
        {"sphere", PrimitiveKind::Sphere},     {"capsule", PrimitiveKind::Capsule},
        {"cylinder", PrimitiveKind::Cylinder}, {"cone", PrimitiveKind::Cone},
        {"plane", PrimitiveKind::Plane},
    };
    for (auto& [n, k] : kKinds)
        if (name == n) return k;
    return PrimitiveKind::None;
}

PrimitiveKind MeshRenderer::primitive() const {
    return ParsePrimitive(mesh);
}

void MeshRenderer::SetColor(const std::string& name, const Color& c) {
    if (name == kMainColor)
        color = c;
    else
        colors[name] = c;
}

Color MeshRenderer::GetColor(const std::string& name) const {
    if (name == kMainColor) return color;
    // Unlike [], find adds no entry; a colour never set reads as white.
    auto it = colors.find(name);
    return it == colors.end() ? Color::White() : it->second;
}

}  // namespace quillet
