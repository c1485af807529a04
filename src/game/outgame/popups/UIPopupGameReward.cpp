/*
 * Shows a coin reward that counts up. `Refresh` stores the amount and restarts the routine that
 * redraws the text each frame.
 */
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
    StopRoutine(countUp_);
    countUp_ = StartRoutine(CountUp());
}

void UIPopupGameReward::ShowCoins(int amount) {
    if (auto* t = Find<ui::Text>(receivedCoinText)) {
        t->SetLocalisationKey("UI.Shop.Coin");
        t->SetFormatArgs({FormatValue(FormatArg(amount), "#,###0.#").text});
    }
}

// For 500 coins over 0.6 seconds, the text shows 250 at 0.3 seconds. Fractions are cut off, and a
// `countUpTime` of 0 goes directly to the final amount.
Routine UIPopupGameReward::CountUp() {
    // The reward counts up from 0, and ends on the amount exactly.
    float passed = 0;
    while (passed < countUpTime) {
        ShowCoins(static_cast<int>(static_cast<float>(coin) * passed / countUpTime));
        co_await NextFrame();
        passed += machine().clock().unscaledDeltaTime();
    }
    ShowCoins(coin);
    countUp_ = {};
}

// The guard comes first so that a second press during closing does not refresh the lobby again.
void UIPopupGameReward::Close() {
    if (isOpening || isClosing) return;
    OutgameActions::RefreshLobby(machine());
    UIPopup::Close();
}

}  // namespace quillet
