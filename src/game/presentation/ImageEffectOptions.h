#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/render/Vignette.h"

namespace quillet {

/// Switches the camera's vignette off when the machine's performance profile says so.
class ImageEffectOptions : public Component {
public:
    /// The vignette to switch; unset means the one on this object, if any.
    Ref<Vignette> vignettingEffect;

    static void Describe(Fields<ImageEffectOptions>& f) {
        f.add("vignettingEffect", &ImageEffectOptions::vignettingEffect);
    }

    void Start() override;
};

}  // namespace quillet
