/*
 * Declares the level-up popup, which is opened with its values rather than through the plain Open.
 */
#pragma once

#include "game/ui/UIPopup.h"

namespace quillet {

/// A new level and the boxes it brings.
class UIPopupLevelup : public UIPopup {
public:
    // Child paths, looked up at each opening; a path without a Text leaves that line unfilled.
    std::string newLevelText = "Panel/Level";
    std::string rewardDescText = "Panel/Reward";

    static void Describe(Fields<UIPopupLevelup>& f) {
        DescribePopup(f);
        f.add("newLevelText", &UIPopupLevelup::newLevelText)
            .add("rewardDescText", &UIPopupLevelup::rewardDescText);
    }

    void Open() override;
    void OpenWithValues(int level, int rewardBoxCount);

protected:
    void Wire() override;
};

}  // namespace quillet
