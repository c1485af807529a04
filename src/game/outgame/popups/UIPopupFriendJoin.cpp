/*
 * Turns a typed nickname and number into a room name and starts a friend match in it. Opening
 * fills the fields from the stored preferences, and joining validates them, stores them and starts
 * the match.
 */
#include "game/outgame/popups/UIPopupFriendJoin.h"

#include "engine/Machine.h"
#include "engine/ui/InputField.h"
#include "game/match/MatchTypes.h"
#include "game/outgame/NameRules.h"
#include "game/outgame/OutgameActions.h"
#include "game/outgame/popups/UIPopupStart.h"
#include "game/ui/UIManager.h"

namespace quillet {

void UIPopupFriendJoin::Wire() {
    OnButton("Panel/Join", &UIPopupFriendJoin::OnJoinButton);
    OnButton("Panel/Close", &UIPopupFriendJoin::Close);
}

void UIPopupFriendJoin::Open() {
    UIPopup::Open();
    PrefsStore& prefs = machine().prefs();
    if (auto* f = Find<ui::InputField>(nicknameField))
        f->SetText(prefs.GetString(kPreviousNickname, ""));
    if (auto* f = Find<ui::InputField>(numberField))
        f->SetText(prefs.GetString(kPreviousNumber, "0000"));
}

// Both parts must pass `NameRules`. The nickname is normalised, but the number is appended as
// text, so any leading zeros are kept.
std::optional<std::string> UIPopupFriendJoin::RoomName(std::string_view nickname,
                                                       std::string_view number) {
    if (!NameRules::IsValidFriendName(nickname) || !NameRules::IsValidRoomNumber(number))
        return std::nullopt;
    return NameRules::Normalize(nickname) + "#" + std::string(number);
}

void UIPopupFriendJoin::OnJoinButton() {
    auto* nick = Find<ui::InputField>(nicknameField);
    auto* number = Find<ui::InputField>(numberField);
    // A room exists only if both fields were found, which is why they can be used without a check
    // further down.
    auto room = nick && number ? RoomName(nick->text, number->text) : std::nullopt;
    if (!room) {
        if (auto* manager = UIManager::Instance(machine()))
            manager->ShowAlertLocalized("UI.Join.Invalid", {});
        return;
    }
    // Stored as typed, not normalised, and before the match starts, so the entry is remembered
    // even if the start is refused.
    machine().prefs().SetString(kPreviousNickname, nick->text);
    machine().prefs().SetString(kPreviousNumber, number->text);
    // On a refusal this popup and the start popup both stay open.
    if (!OutgameActions::StartIngame(machine(), *room, true, GameplayModeType::UNSET)) return;
    Close();
    if (auto* start = UIManager::FindPopup<UIPopupStart>(machine())) start->Close();
}

}  // namespace quillet
