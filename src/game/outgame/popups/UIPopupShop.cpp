/*
 * Lists the box bundles of the account as cards and passes a purchase on to the lobby.
 * OpenWithValues opens the popup, picks the tab and has Refresh build the cards, with scrolling
 * locked until OnOpen. Each card reports its bundle id through onPurchase, which ends in
 * OutgameController.
 */
#include "game/outgame/popups/UIPopupShop.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ui/ScrollList.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/outgame/OutgameActions.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/popups/ListItemBox.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITab.h"

namespace quillet {

void UIPopupShop::Wire() {
    OnButton("Panel/Close", &UIPopupShop::Close);
}

void UIPopupShop::Open() {
    WarnOpenWithoutValues("UIPopupShop");
}

void UIPopupShop::OpenWithValues(int tabID) {
    UIPopup::Open();
    SetScrollable(false);
    // A tabID below kBoxTab is raised to it, so the box tab is the lowest that can be picked.
    if (auto* tab = Find<UITab>(uiTab)) tab->OnTabButton(std::max(tabID, kBoxTab));
    Refresh();
}

// Once the popup is open the list starts from the top and may be scrolled.
void UIPopupShop::OnOpen() {
    if (auto* list = Find<ui::ScrollList>(boxRect)) list->scrollPosition = 0;
    SetScrollable(true);
}

void UIPopupShop::SetScrollable(bool on) {
    if (auto* list = Find<ui::ScrollList>(boxRect)) list->scrollable = on;
}

void UIPopupShop::Refresh() {
    // The old cards go first, so a repeated refresh replaces the list; without an account it stays
    // empty.
    DestroyChildren(boxRect);
    GameObject* list = Child(boxRect);
    if (!list) return;
    auto* account = ServerNetworkManager::Instance(machine());
    if (!account) return;
    Ref<UIPopupShop> self(this);
    int number = 0;
    for (const BoxBundleModel& bundle : account->Account().boxBundleList) {
        GameObject* card = UIManager::BuildTree(machine(), cardTree, &list->transform());
        if (!card) break;
        // Counting starts at 1, so the first card is named "Bundle 1" and gets 1 in UpdateEntity.
        ++number;
        card->setName("Bundle " + std::to_string(number));
        auto* item = card->GetComponent<ListItemBox>();
        if (!item) continue;
        // The card keeps this callback, so it holds a Ref and does nothing once the popup is gone.
        item->onPurchase = [self](const std::string& id) {
            if (self) self->OnPurchaseBox(id);
        };
        item->UpdateEntity(number, bundle.id, bundle.givingAmount, bundle.bonusAmount,
                           bundle.price);
    }
}

void UIPopupShop::OnPurchaseBox(const std::string& id) {
    if (auto* lobby = OutgameController::Instance(machine())) lobby->PurchaseItem(id);
}

std::vector<ListItemBox*> UIPopupShop::Cards() const {
    std::vector<ListItemBox*> cards;
    if (GameObject* list = Child(boxRect))
        for (Transform* t : list->transform().children()) {
            GameObject& o = t->gameObject();
            // Cards already marked destroyed can still be among the children after a Refresh and
            // must not be returned.
            if (o.isDestroyed()) continue;
            if (auto* item = o.GetComponent<ListItemBox>()) cards.push_back(item);
        }
    return cards;
}

void UIPopupShop::Close() {
    // A close during either animation is dropped, along with its scroll reset and lobby refresh.
    if (isOpening || isClosing) return;
    UIPopup::Close();
    if (auto* list = Find<ui::ScrollList>(boxRect)) list->scrollPosition = 0;
    OutgameActions::RefreshLobby(machine());
}

}  // namespace quillet
