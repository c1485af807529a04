/*
 * Holds what the lobby's screens have in common: the popup names, the lookup of the scene's
 * screen, and the alert by key, which resolves the text and hands it to the virtual ShowAlert.
 */
#include "game/outgame/OutgameUi.h"

#include "engine/Machine.h"

namespace quillet {

std::string_view LobbyPopupName(LobbyPopup popup) {
    switch (popup) {
        case LobbyPopup::AuthMethodSelect:
            return "UIPopupAuthMethodSelect";
        case LobbyPopup::NickName:
            return "UIPopupNickname";
        case LobbyPopup::News:
            return "UIPopupNews";
        case LobbyPopup::GameReward:
            return "UIPopupGameReward";
        case LobbyPopup::MatchResult:
            return "UIPopupMatchResult";
        case LobbyPopup::WeeklyReward:
            return "UIPopupWeeklyReward";
        case LobbyPopup::BoxOpen:
            return "UIPopupBoxOpen";
        case LobbyPopup::Inventory:
            return "UIPopupInventory";
        case LobbyPopup::Shop:
            return "UIPopupShop";
    }
    // Reached only by a value outside the enumerators, as the switch names each of them and has no
    // default.
    return "UIPopup";
}

OutgameUi* OutgameUi::Instance(Machine& machine) {
    return machine.Instance<OutgameUi>();
}

void OutgameUi::ShowAlertLocalized(std::string_view key, std::function<void()> onOk,
                                   std::function<void()> onCancel) {
    ShowAlert(machine().localisation().Get(key), std::move(onOk), std::move(onCancel), false);
}

}  // namespace quillet
