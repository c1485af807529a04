/*
 * Counts unscaled time from the moment the component is enabled and, past a delay, shows the
 * spinner image and turns it through its fill value.
 */
#include "game/hud/UIViewLoading.h"

#include <cmath>

#include "engine/Machine.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"

namespace quillet {

ui::Image* UIViewLoading::Spinner() const {
    return ui::UiSystem::Find<ui::Image>(const_cast<GameObject&>(gameObject()), spinnerPath);
}

bool UIViewLoading::spinnerShown() const {
    ui::Image* s = Spinner();
    return s && s->gameObject().activeInHierarchy();
}

void UIViewLoading::OnEnable() {
    shownFor_ = 0;
    if (ui::Image* s = Spinner()) s->gameObject().SetActive(false);
}

void UIViewLoading::Update() {
    shownFor_ += machine().clock().unscaledDeltaTime();
    ui::Image* s = Spinner();
    if (!s || shownFor_ < spinnerDelay) return;
    if (!s->gameObject().activeSelf()) s->gameObject().SetActive(true);
    // The spinner's shape draws its brightest dot at the turn its fill gives.
    double turn = turnTime > 0 ? (shownFor_ - spinnerDelay) / turnTime : 0.0;
    // With a delay of 1 and a turnTime of 2, 4 seconds give 1.5 turns and a fill of 0.5.
    s->fillAmount = static_cast<float>(turn - std::floor(turn));
}

}  // namespace quillet
