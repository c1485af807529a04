/*
 * Holds the flash image, fades it out and then destroys its object. Start launches Flash, which
 * waits, runs Fade alongside itself and does the destroying.
 */
#include "game/ui/Whitecard.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"

namespace quillet {

ui::Image* Whitecard::image() const {
    return ui::UiSystem::Find<ui::Image>(gameObject(), imageToUse);
}

void Whitecard::Start() {
    StartRoutine(Flash());
}

Routine Whitecard::Flash() {
    co_await Wait(holdTime);
    StartRoutine(Fade());
    co_await Wait(fadeTime);
    machine().scenes().Destroy(gameObject());
}

Routine Whitecard::Fade() {
    ui::Image* img = image();
    // Without an image only the fade is skipped; Flash still destroys the object.
    if (!img) co_return;
    Ref<ui::Image> held(img);
    float start = img->color.a;
    double begin = machine().clock().unscaledTime();
    for (;;) {
        // A fadeTime of 0 counts as finished, which avoids dividing by zero.
        float f = fadeTime > 0
                      ? static_cast<float>((machine().clock().unscaledTime() - begin) / fadeTime)
                      : 1.0f;
        if (!held) co_return;
        // A late frame may give f = 1.2; the clamp keeps alpha at 0.
        held->color.a = start * std::max(0.0f, 1.0f - f);
        if (f >= 1.0f) co_return;
        co_await NextFrame();
    }
}

}  // namespace quillet
