#pragma once

#include "game/ui/UIPopup.h"

namespace quillet {

/// Last week's rating and the boxes it brought.
class UIPopupWeeklyReward : public UIPopup {
public:
    std::string eloText = "Panel/Elo";
    std::string receivedBoxNumberText = "Panel/Boxes/Count";
    std::string receivedBoxText = "Panel/Boxes/Text";

    static void Describe(Fields<UIPopupWeeklyReward>& f) { DescribePopup(f); }

    void Refresh(int lastElo, int receivedBox);
    void Close() override;

protected:
    void Wire() override;
};

/// The table of weekly box rewards by rating.
class UIPopupRewardInfo : public UIPopup {
public:
    std::string descText = "Panel/Desc";

    static void Describe(Fields<UIPopupRewardInfo>& f) { DescribePopup(f); }

    void Open() override;
    /// The table's text in the current language.
    static std::string Description(Machine& machine);

protected:
    void Wire() override;
};

}  // namespace quillet
