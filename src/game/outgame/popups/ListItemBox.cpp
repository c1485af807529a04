/*
 * Fills a box bundle's card in the shop and passes a purchase press to the owner's callback.
 * UpdateEntity stores the bundle's id, and a later press hands that id to onPurchase, so the card
 * itself buys nothing.
 */
#include "game/outgame/popups/ListItemBox.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace quillet {

using ui::UiSystem;

void ListItemBox::Awake() {
    Wire();
}

void ListItemBox::Wire() {
    if (wired_) return;
    wired_ = true;
    if (auto* b = UiSystem::Find<ui::Button>(gameObject(), purchaseButton)) {
        Ref<ListItemBox> self(this);
        b->onClick = [self] {
            if (self) self->OnPurchaseButton();
        };
    }
}

void ListItemBox::UpdateEntity(int index, const std::string& id, int givingAmount, int bonusAmount,
                               int price) {
    // Wires here as well, so the button works even if the card is filled before Awake has run.
    Wire();
    boxId = id;
    Localisation& texts = machine().localisation();
    auto set = [&](const std::string& path, const std::string& value) {
        if (auto* t = UiSystem::Find<ui::Text>(gameObject(), path)) {
            // The value is finished text, so the widget's own key is cleared first.
            t->localisationKey.clear();
            t->text = value;
        }
    };
    set(itemNameText, texts.Get("UI.Shop.Boxpack") + " #" + std::to_string(index));
    set(descImageText, "x " + std::to_string(givingAmount));
    // givingAmount already includes the bonus: 12 with a bonus of 2 is described as 10 and 2.
    // Amounts of one use their own singular texts.
    if (bonusAmount <= 0)
        set(descText, texts.Format(givingAmount == 1 ? "UI.Shop.Box.Singular" : "UI.Shop.Box",
                                   {givingAmount}));
    else if (bonusAmount == 1)
        set(descText, texts.Format("UI.Shop.Box.Bonus.Singular", {givingAmount - 1, 1}));
    else
        set(descText, texts.Format("UI.Shop.Box.Bonus", {givingAmount - bonusAmount, bonusAmount}));
    set(priceText, texts.Format("UI.Shop.Coin", {FormatValue(FormatArg(price), "#,###0.#").text}));
}

void ListItemBox::OnPurchaseButton() {
    if (onPurchase) onPurchase(boxId);
}

}  // namespace quillet
