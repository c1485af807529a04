#include "game/outgame/popups/UIPopupGameReward.h"

#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "engine/ui/Text.h"
#include "game/outgame/OutgameActions.h"

namespace quillet {

void UIPopupGameReward::Wire() {
    OnButton("Panel/OK", &UIPopupGameReward::Close);
}

void UIPopupGameReward::Refresh(int coinAmount) {
    coin = coinAmount;
    if (auto* t = Find<ui::Text>(receivedCoinText)) {
        t->SetLocalisationKey("UI.Shop.Coin");
        t->SetFormatArgs({FormatValue(FormatArg(coinAmount), "#,###0.#").text});
    }
}

void UIPopupGameReward::Close() {
    if (isOpening || isClosing) return;
    OutgameActions::RefreshLobby(machine());
    UIPopup::Close();
}

}  // namespace quillet
