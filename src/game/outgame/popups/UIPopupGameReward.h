#pragma once

#include "game/ui/UIPopup.h"

namespace quillet {

/// The coins a reported match brought.
class UIPopupGameReward : public UIPopup {
public:
    std::string receivedCoinText = "Panel/Coins";
    int coin = 0;

    static void Describe(Fields<UIPopupGameReward>& f) {
        DescribePopup(f);
        f.add("receivedCoinText", &UIPopupGameReward::receivedCoinText);
    }

    void Refresh(int coinAmount);
    void Close() override;

protected:
    void Wire() override;
};

}  // namespace quillet
