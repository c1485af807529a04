/*
 * Takes a new nickname, checks it and sends it to the backend. OnChangeButton normalises and
 * validates the text, then waits for the reply under the busy overlay. The reply can arrive while
 * the popup is still opening, so closeWhenOpen_ carries the wish to close over to OnOpen.
 */
#include "game/outgame/popups/UIPopupNickname.h"

#include "engine/Machine.h"
#include "engine/ui/InputField.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/outgame/NameRules.h"
#include "game/outgame/OutgameActions.h"
#include "game/outgame/popups/UIPopupOption.h"
#include "game/ui/UIManager.h"

namespace quillet {

void UIPopupNickname::Wire() {
    OnButton("Panel/Change", &UIPopupNickname::OnChangeButton);
    OnButton("Panel/Close", &UIPopupNickname::Close);
}

void UIPopupNickname::Open() {
    // A close left over from an earlier opening must not shut this one.
    closeWhenOpen_ = false;
    UIPopup::Open();
    if (auto* field = Find<ui::InputField>(textField)) {
        field->characterLimit = NameRules::kMaxNicknameUnits;
        field->SetText(OutgameActions::NicknameWithoutTail(machine()));
    }
    // Without a name there is nothing to go back to.
    if (GameObject* close = Child("Panel/Close"))
        close->SetActive(!OutgameActions::NicknameWithoutTail(machine()).empty());
}

void UIPopupNickname::OnOpen() {
    if (!closeWhenOpen_) return;
    // Cleared before closing, so the request is used once.
    closeWhenOpen_ = false;
    Close();
}

// Without a name the call does nothing. After a change it therefore closes only if
// NicknameWithoutTail already returns a name when the success callback runs.
void UIPopupNickname::Close() {
    if (OutgameActions::NicknameWithoutTail(machine()).empty()) return;
    UIPopup::Close();
}

void UIPopupNickname::OnChangeButton() {
    auto* field = Find<ui::InputField>(textField);
    auto* manager = UIManager::Instance(machine());
    std::string name = NameRules::Normalize(field ? field->text : std::string());
    if (!NameRules::IsValidNickname(name)) {
        if (manager) manager->ShowAlertLocalized("UI.Message.nickname_limit", {});
        return;
    }
    auto* account = ServerNetworkManager::Instance(machine());
    // Leaves before ShowBusy, as no reply would come to hide the overlay again.
    if (!account) return;
    if (manager) manager->ShowBusy();
    // The popup may be gone when the reply comes, so the callback tests this Ref before touching
    // it. Hiding the overlay and refreshing the lobby need only the machine and happen either way.
    Ref<UIPopupNickname> self(this);
    Machine* m = &machine();
    account->SetPlayerName(
        name,
        [self, m] {
            if (auto* ui = UIManager::Instance(*m)) ui->HideBusy();
            OutgameActions::RefreshLobby(*m);
            if (auto* options = UIManager::FindPopup<UIPopupOption>(*m);
                options && options->isOpen())
                options->Refresh();
            if (!self) return;
            // A close asked for while the popup still opens would be lost.
            if (self->isOpening)
                self->closeWhenOpen_ = true;
            else
                self->Close();
        },
        [m] {
            if (auto* ui = UIManager::Instance(*m)) {
                ui->HideBusy();
                ui->ShowAlertLocalized("UI.Message.nickname_change_failed", {});
            }
        });
}

}  // namespace quillet
