#pragma once

#include "game/ui/UIPopup.h"

namespace quillet {

/// The coins a reported match brought.
class UIPopupGameReward : public UIPopup {
public:
    std::string receivedCoinText = "Panel/Coins";
    /// Seconds the shown amount counts up from 0.
    float countUpTime = 0.6f;
    int coin = 0;

    static void Describe(Fields<UIPopupGameReward>& f) {
        DescribePopup(f);
        f.add("receivedCoinText", &UIPopupGameReward::receivedCoinText)
            .add("countUpTime", &UIPopupGameReward::countUpTime);
    }

    void Refresh(int coinAmount);
    void Close() override;

protected:
    void Wire() override;

private:
    void ShowCoins(int amount);
    Routine CountUp();
    RoutineHandle countUp_;
};

}  // namespace quillet
