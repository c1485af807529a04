/*
 * Lets the player pick one of three modes and starts a match in it. OpenWithValues stores whether
 * the match is private, and the three mode buttons pass their mode to Start, which reads that
 * flag. So the flag has to be set by an opening before a button is pressed.
 */
#include "game/outgame/popups/UIPopupModeSelect.h"

#include "engine/Machine.h"
#include "engine/ui/Text.h"
#include "game/outgame/OutgameActions.h"
#include "game/outgame/popups/UIPopupStart.h"
#include "game/ui/UIManager.h"

namespace quillet {

void UIPopupModeSelect::Wire() {
    OnButton("Panel/Team", &UIPopupModeSelect::OnTeamDeathmatchButton);
    OnButton("Panel/F4A", &UIPopupModeSelect::OnF4ADeathmatchButton);
    OnButton("Panel/Io", &UIPopupModeSelect::OnF4AIOButton);
    OnButton("Panel/Close", &UIPopupModeSelect::Close);
}

void UIPopupModeSelect::Open() {
    WarnOpenWithoutValues("UIPopupModeSelect");
}

void UIPopupModeSelect::OpenWithValues(bool isPrivateMatch) {
    UIPopup::Open();
    if (auto* t = Find<ui::Text>(teamDeathmatchText)) t->SetLocalisationKey("UI.Mode.Team");
    if (auto* t = Find<ui::Text>(f4aDeathmatchText)) t->SetLocalisationKey("UI.Mode.F4A");
    if (auto* t = Find<ui::Text>(f4aIoText)) t->SetLocalisationKey("UI.Mode.io");
    if (auto* t = Find<ui::Text>(kindText))
        t->SetLocalisationKey(isPrivateMatch ? "UI.Mode.Private" : "UI.Mode.Ranked");
    // Kept for Start, which runs later from a button and has no other way to know the kind.
    isPrivate = isPrivateMatch;
}

void UIPopupModeSelect::OnTeamDeathmatchButton() {
    Start(GameplayModeType::TEAM_DEATHMATCH);
}

void UIPopupModeSelect::OnF4ADeathmatchButton() {
    Start(GameplayModeType::F4A_DEATHMATCH);
}

void UIPopupModeSelect::OnF4AIOButton() {
    Start(GameplayModeType::F4A_IO);
}

// A private match passes the full nickname and false; a ranked one passes no name and true.
void UIPopupModeSelect::Start(GameplayModeType mode) {
    bool started = isPrivate ? OutgameActions::StartIngame(
                                   machine(), OutgameActions::FullNickname(machine()), false, mode)
                             : OutgameActions::StartIngame(machine(), std::nullopt, true, mode);
    // A start that is refused leaves this popup and the start popup as they are.
    if (!started) return;
    Close();
    if (auto* start = UIManager::FindPopup<UIPopupStart>(machine())) start->Close();
}

}  // namespace quillet
