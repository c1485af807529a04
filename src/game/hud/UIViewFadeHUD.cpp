/*
 * Drives the alpha of a black image as a small state machine. CoverBlack, FadeIn and FadeOut each
 * set the layer, the starting alpha and the mode; Update moves a running fade along and returns to
 * Still at its end. A later request replaces a running one, as each sets the alpha anew.
 */
#include "game/hud/UIViewFadeHUD.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"

namespace quillet {

void UIViewFadeHUD::Describe(Fields<UIViewFadeHUD>& f) {
    f.add("canvasTemplate", &UIViewFadeHUD::canvasTemplate)
        .add("shouldCoverWhenOpen", &UIViewFadeHUD::shouldCoverWhenOpen)
        .add("fadeTime", &UIViewFadeHUD::fadeTime)
        .add("hideAfter", &UIViewFadeHUD::hideAfter);
}

void UIViewFadeHUD::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    GameObject* canvas = canvasBuilder_.Build(machine(), &transform());
    if (!canvas) return;
    canvas_ = canvas;
    image_ = ui::UiSystem::Find<ui::Image>(*canvas, "Black");
    Show(false);
}

void UIViewFadeHUD::Start() {
    // A fade asked for before the first frame (the map was quick) is not undone.
    if (shouldCoverWhenOpen && mode_ == Mode::Still && fadeIns == 0 && fadeOuts == 0) CoverBlack();
}

void UIViewFadeHUD::CoverBlack() {
    mode_ = Mode::Still;
    Show(true);
    SetAlpha(1.0f);
}

void UIViewFadeHUD::FadeIn() {
    // The base call raises the count that Start reads to tell whether a fade was asked for before
    // it.
    ScreenFade::FadeIn();
    Show(true);
    SetAlpha(1.0f);
    mode_ = Mode::In;
    elapsed_ = 0;
}

void UIViewFadeHUD::FadeOut() {
    ScreenFade::FadeOut();
    Show(true);
    SetAlpha(0.0f);
    mode_ = Mode::Out;
    elapsed_ = 0;
}

float UIViewFadeHUD::alpha() const {
    return image_ ? image_->color.a : 0.0f;
}

bool UIViewFadeHUD::showing() const {
    return canvas_ && canvas_->activeSelf();
}

void UIViewFadeHUD::SetAlpha(float alpha) {
    if (image_) image_->color.a = std::clamp(alpha, 0.0f, 1.0f);
}

void UIViewFadeHUD::Show(bool on) {
    if (GameObject* c = canvas_.get(); c && c->activeSelf() != on) c->SetActive(on);
}

void UIViewFadeHUD::Update() {
    if (mode_ == Mode::Still) return;
    elapsed_ += machine().clock().unscaledDeltaTime();
    // By default a fade in is at t = 0.4 and alpha 0.6 after 0.3 s, clear at 0.75 s, and its layer
    // goes at 1 s. A hideAfter below fadeTime would cut the fade short.
    double t = fadeTime > 0 ? std::min(elapsed_ / fadeTime, 1.0) : 1.0;
    SetAlpha(static_cast<float>(mode_ == Mode::In ? 1.0 - t : t));
    if (mode_ == Mode::In && elapsed_ >= hideAfter) {
        Show(false);
        mode_ = Mode::Still;
    } else if (mode_ == Mode::Out && t >= 1.0) {
        // The layer is not hidden here, so the screen stays black until another call.
        mode_ = Mode::Still;
    }
}

}  // namespace quillet
