#pragma once

#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Math.h"
#include "render/DrawList.h"

namespace quillet::render {

/// One solid as the renderer draws it.
struct Solid {
    PrimitiveKind primitive = PrimitiveKind::Box;
    std::string mesh;  // the named mesh when primitive is None
    Mat4 model{1.0f};
    Color color = Color::White();
    /// Added to the lit colour (a material's "_EmissionColor").
    Color emission = Color::Black();
    /// Drawn in its own colour without light or shadow.
    bool unlit = false;
    bool castsShadow = true;
    /// The MaterialKind and its numbers; the rim light (rgb, strength).
    Vec4 material{0.0f};
    Color rim{0.0f, 0.0f, 0.0f, 0.0f};
    /// Set by the renderer for a round primitive that covers few pixels: drawn with fewer
    /// faces.
    bool coarse = false;

    bool transparent() const { return color.a < 0.999f; }
};

/// Everything one frame draws of the 3D world.
struct SceneFrame {
    std::vector<Solid> solids;
    std::vector<Ribbon> ribbons;
    std::vector<Sprite> sprites;
    std::vector<PointLight> lights;

    void Clear() {
        solids.clear();
        ribbons.clear();
        sprites.clear();
        lights.clear();
    }
};

}  // namespace quillet::render
