#pragma once

#include <string>
#include <vector>

#include "game/ui/UIPopup.h"

namespace quillet {

class ListItemBox;

/// The shop: the catalog's box bundles as cards in a row that scrolls sideways, in catalog
/// order; a card's buy button is the lobby controller's purchase with coins.
class UIPopupShop : public UIPopup {
public:
    static constexpr int kBoxTab = 0;

    std::string uiTab = "Panel";
    std::string boxRect = "Panel/Boxes/List";
    std::string cardTree = "Box Card";

    static void Describe(Fields<UIPopupShop>& f) {
        DescribePopup(f);
        f.add("cardTree", &UIPopupShop::cardTree);
    }

    void OpenWithValues(int tabID);
    /// Only a warning: the shop opens on a tab.
    void Open() override;
    void OnOpen() override;
    void Refresh() override;
    void OnPurchaseBox(const std::string& id);
    void Close() override;

    /// The cards shown now, in order.
    std::vector<ListItemBox*> Cards() const;

protected:
    void Wire() override;

private:
    void SetScrollable(bool on);
};

}  // namespace quillet
