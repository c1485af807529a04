#include "game/outgame/OutgameScreenUi.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup.h"
#include "game/ui/UIPopupAlert.h"

namespace quillet {

void OutgameScreenUi::Awake() {
    TakeAnswers();
    // The lobby opens covered in black; the sign-in lifts it.
    ShowCanvas(kFadeCanvas);
    SetFadeAlpha(1);
}

void OutgameScreenUi::Update() {
    if (fade_ == Fade::In) {
        const double t = (machine().clock().unscaledTime() - fadeStarted_) / kFadeSeconds;
        SetFadeAlpha(static_cast<float>(1 - std::clamp(t, 0.0, 1.0)));
        if (t >= 1) {
            fade_ = Fade::Still;
            HideCanvas(kFadeCanvas);
        }
    }
    // The back key closes the popups' records as the framework closes its popups.
    if (machine().input().backPressed() && !IsCanvasShowing(kLoadingCanvas) &&
        !IsCanvasShowing(kFadeCanvas))
        CloseAllPopupRecords();
    AnswerSignInMethod();
    if (alertAnswer != "accept" && alertAnswer != "cancel") return;
    auto* manager = UIManager::Instance(machine());
    if (!manager) return;
    for (UIPopupAlert* alert : manager->OpenAlerts()) {
        if (!alert->isSettled()) continue;
        machine().log().Info("OutgameUi.Alert: " + alertAnswer + ": " + alert->text());
        if (alertAnswer == "accept")
            alert->OnAcceptButton();
        else if (alert->OnCancelAction)
            alert->OnCancelButton();
        else
            alert->Close();
    }
}

void OutgameScreenUi::ShowCanvas(std::string_view name) {
    if (auto* manager = UIManager::Instance(machine())) manager->ShowCanvas(name);
}

void OutgameScreenUi::HideCanvas(std::string_view name) {
    if (auto* manager = UIManager::Instance(machine())) manager->HideCanvas(name);
}

bool OutgameScreenUi::IsCanvasShowing(std::string_view name) const {
    return UIManager::CanvasShowing(machine(), name);
}

bool OutgameScreenUi::IsAnyPopupActive() const {
    // A closing popup still counts: the back key that closes it must not ask to quit.
    for (UIPopup* popup : machine().scenes().FindObjectsOfType<UIPopup>())
        if (popup->gameObject().activeInHierarchy()) return true;
    return HeadlessOutgameUi::IsAnyPopupActive();
}

void OutgameScreenUi::ShowAlert(const std::string& text, std::function<void()> onOk,
                                std::function<void()> onCancel, bool overFade,
                                std::string_view secondLabelKey) {
    auto* manager = UIManager::Instance(machine());
    if (!manager) {
        machine().log().Warning("OutgameScreenUi.ShowAlert: no UIManager: " + text);
        return;
    }
    machine().log().Info("OutgameUi.ShowAlert: " + text);
    UIPopupAlert* alert = manager->ShowAlert(text, std::move(onOk), std::move(onCancel), overFade);
    if (!alert || secondLabelKey.empty()) return;
    if (auto* label = ui::UiSystem::Find<ui::Text>(alert->gameObject(), "Panel/Cancel/Label"))
        label->SetLocalisationKey(std::string(secondLabelKey));
}

void OutgameScreenUi::FadeIn() {
    fade_ = Fade::In;
    fadeStarted_ = machine().clock().unscaledTime();
}

void OutgameScreenUi::FadeOut() {
    fade_ = Fade::Still;
    ShowCanvas(kFadeCanvas);
    SetFadeAlpha(1);
}

void OutgameScreenUi::SetFadeAlpha(float alpha) {
    if (auto* image = ui::UiSystem::Find<ui::Image>(machine(), fadeImagePath))
        image->color.a = alpha;
}

}  // namespace quillet
