#pragma once

#include <string>
#include <vector>

#include "game/ui/UIPopup.h"

namespace quillet {

struct HeroModel;
class ListItemHero;

/// The player's collection: a tab of hero cards in a row that scrolls sideways (most expensive
/// first, owned heroes before the others; a hidden hero only when owned, marked as not
/// released) and a tab of boxes with the box count and the button that opens one. Selecting,
/// unlocking and opening go through the lobby's controller.
class UIPopupInventory : public UIPopup {
public:
    static constexpr int kHeroTab = 0;
    static constexpr int kBoxTab = 1;

    std::string uiTab = "Panel";
    std::string heroesRect = "Panel/Heroes/List";
    std::string cardTree = "Hero Card";
    std::string boxCountText = "Panel/Boxes/Count";
    std::string alertForHeroTab = "Panel/Tabs/Heroes/Mark";
    std::string alertForBoxTab = "Panel/Tabs/Boxes/Mark";
    std::string alertForBoxButton = "Panel/Boxes/Open/Mark";

    static void Describe(Fields<UIPopupInventory>& f) {
        DescribePopup(f);
        f.add("cardTree", &UIPopupInventory::cardTree);
    }

    /// Opens on a tab (kHeroTab, kBoxTab) and fills the lists.
    void OpenWithValues(int tabID);
    /// Only a warning: the collection opens on a tab.
    void Open() override;
    void OnOpen() override;
    void Refresh() override;
    void RefreshAlertInfo();
    void OnSelectButton(const HeroModel& selectedHero);
    void OnBoxOpenButton();
    void Close() override;

    /// The cards shown now, in order.
    std::vector<ListItemHero*> Cards() const;

protected:
    void Wire() override;

private:
    void SetScrollable(bool on);
};

}  // namespace quillet
