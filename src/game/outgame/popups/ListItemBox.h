#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// One box bundle of the shop: its name with its number, "x N" on its picture, the boxes and
/// bonus boxes it holds, its price, and a buy button that hands the bundle's id to `onPurchase`.
class ListItemBox : public Component {
public:
    std::string itemNameText = "Name";
    std::string descImageText = "Picture/Amount";
    std::string descText = "Desc";
    std::string priceText = "Buy/Price";
    std::string thumbnailImage = "Picture";
    std::string purchaseButton = "Buy";
    std::string boxId;
    std::function<void(const std::string& id)> onPurchase;

    static void Describe(Fields<ListItemBox>& f) {
        f.add("itemNameText", &ListItemBox::itemNameText)
            .add("descImageText", &ListItemBox::descImageText)
            .add("descText", &ListItemBox::descText)
            .add("priceText", &ListItemBox::priceText)
            .add("thumbnailImage", &ListItemBox::thumbnailImage)
            .add("purchaseButton", &ListItemBox::purchaseButton);
    }

    void Awake() override;
    /// Fills the card of the index-th bundle (from 1).
    void UpdateEntity(int index, const std::string& id, int givingAmount, int bonusAmount,
                      int price);
    void OnPurchaseButton();

private:
    void Wire();
    bool wired_ = false;
};

}  // namespace quillet
