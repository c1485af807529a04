/*
 * Shows a message and runs at most one callback per opening before it closes. OpenWithValues opens
 * the popup and stores the text and callbacks; both button handlers go through Answer, which marks
 * the alert answered and asks it to close. The base ignores Close while opening, so OnOpen repeats
 * the request for an alert answered early.
 */
#include "game/ui/UIPopupAlert.h"

#include "engine/Machine.h"
#include "engine/ui/Text.h"

namespace quillet {

void UIPopupAlert::Wire() {
    OnButton(acceptButtonPath, &UIPopupAlert::OnAcceptButton);
    // Cancel is optional, so it is looked up first to avoid the missing-button warning.
    if (Child(cancelButtonPath)) OnButton(cancelButtonPath, &UIPopupAlert::OnCancelButton);
}

ui::Text* UIPopupAlert::contentText() const {
    return Find<ui::Text>(contentTextPath);
}

void UIPopupAlert::Open() {
    WarnOpenWithoutValues("UIPopupAlert");
}

void UIPopupAlert::OpenWithValues(const std::string& textToUse, std::function<void()> onAccept,
                                  std::function<void()> onCancel) {
    UIPopup::Open();
    answered_ = false;
    if (auto* label = contentText()) {
        label->localisationKey.clear();
        label->text = textToUse;
    }
    OnAcceptAction = std::move(onAccept);
    OnCancelAction = std::move(onCancel);
}

void UIPopupAlert::Answer(const std::function<void()>& action) {
    if (answered_ || isClosing) return;
    answered_ = true;
    // The callback may open other popups or leave the scene; it runs first, then the alert closes.
    Ref<UIPopupAlert> self(this);
    // Runs a copy, since the callback may destroy the alert or replace the member that `action`
    // refers to.
    if (auto run = action) run();
    if (self) Close();
}

void UIPopupAlert::OnAcceptButton() {
    Answer(OnAcceptAction);
}

void UIPopupAlert::OnCancelButton() {
    Answer(OnCancelAction);
}

void UIPopupAlert::OnOpen() {
    if (answered_) Close();
}

void UIPopupAlert::OnClosed() {
    machine().scenes().Destroy(gameObject());
}

std::string UIPopupAlert::text() const {
    auto* label = contentText();
    return label ? label->text : std::string();
}

}  // namespace quillet
