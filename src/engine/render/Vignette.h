#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// The camera's vignette post effect: the picture darkens towards its corners. It sits on the
/// camera's object and applies while the component is enabled.
class Vignette final : public Component {
public:
    /// How dark the corners get, 0 (none) to 1 (black).
    float intensity = 0.35f;
    /// How far in from the corners the darkening fades, 0.01 (a hard edge) to 1.
    float smoothness = 0.4f;

    static void Describe(Fields<Vignette>& f) {
        f.add("intensity", &Vignette::intensity).add("smoothness", &Vignette::smoothness);
    }
};

}  // namespace quillet
