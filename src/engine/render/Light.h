#pragma once

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// A directional light: it shines along its object's forward (+Z) onto the whole scene, lifting
/// shadowed and turned-away sides to `ambientColor`. Drawn by the windowed client; a scene
/// without one gets a default light from above at an angle.
class Light final : public Component {
public:
    Color color = Color::White();
    float intensity = 1.0f;
    Color ambientColor{0.45f, 0.47f, 0.52f, 1.0f};
    /// How dark shadows are: 0 none, 1 only ambient light inside them.
    float shadowStrength = 0.6f;

    static void Describe(Fields<Light>& f) {
        f.add("color", &Light::color)
            .add("intensity", &Light::intensity)
            .add("ambientColor", &Light::ambientColor)
            .add("shadowStrength", &Light::shadowStrength);
    }
};

}  // namespace quillet
