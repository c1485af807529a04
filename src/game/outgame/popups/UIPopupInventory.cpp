/*
 * Shows the player's heroes as cards and the number of boxes, and passes selection and box opening
 * on to the lobby controller. `OpenWithValues` picks the tab and calls `Refresh`, which rebuilds
 * the cards from the account data. Each card keeps its own hero data, so a selection has to update
 * both the account and the cards. The alert marks are worked out from the account alone.
 */
#include "game/outgame/popups/UIPopupInventory.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/outgame/OutgameActions.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/popups/ListItemHero.h"
#include "game/ui/UIManager.h"
#include "game/ui/UITab.h"

namespace quillet {

void UIPopupInventory::Wire() {
    OnButton("Panel/Close", &UIPopupInventory::Close);
    OnButton("Panel/Boxes/Open", &UIPopupInventory::OnBoxOpenButton);
}

void UIPopupInventory::Open() {
    WarnOpenWithoutValues("UIPopupInventory");
}

void UIPopupInventory::OpenWithValues(int tabID) {
    UIPopup::Open();
    // Scrolling stays off until `OnOpen` turns it on and puts the list back at its start.
    SetScrollable(false);
    // An out-of-range tab is pulled to the nearest one: 5 becomes `kBoxTab` and -1 becomes
    // `kHeroTab`.
    if (auto* tab = Find<UITab>(uiTab)) tab->OnTabButton(std::clamp(tabID, kHeroTab, kBoxTab));
    Refresh();
}

void UIPopupInventory::OnOpen() {
    if (auto* list = Find<ui::ScrollList>(heroesRect)) list->scrollPosition = 0;
    SetScrollable(true);
}

void UIPopupInventory::SetScrollable(bool on) {
    if (auto* list = Find<ui::ScrollList>(heroesRect)) list->scrollable = on;
}

void UIPopupInventory::Refresh() {
    DestroyChildren(heroesRect);
    auto* account = ServerNetworkManager::Instance(machine());
    GameObject* list = Child(heroesRect);
    if (account && list) {
        // A copy is sorted, so the account's own order is left alone.
        std::vector<HeroModel> heroes = account->Account().heroList;
        std::stable_sort(heroes.begin(), heroes.end(),
                         [](const HeroModel& a, const HeroModel& b) { return a.price > b.price; });
        // The partition must be stable and come after the sort to keep the price order within each
        // group. Owned A at 100, unowned B at 300 and owned C at 200 sort to B, C, A and end as C,
        // A, B.
        std::stable_partition(heroes.begin(), heroes.end(),
                              [](const HeroModel& h) { return h.isPossessed; });
        Ref<UIPopupInventory> self(this);
        for (const HeroModel& hero : heroes) {
            if (hero.isHidden && !hero.isPossessed) continue;
            GameObject* card = UIManager::BuildTree(machine(), cardTree, &list->transform());
            if (!card) break;
            card->setName(hero.heroID);
            auto* item = card->GetComponent<ListItemHero>();
            if (!item) continue;
            // The callback is stored on the card, so it tests the popup before using it.
            item->onSelect = [self](const HeroModel& selected) {
                if (self) self->OnSelectButton(selected);
            };
            // Unowned hidden heroes were skipped above, so the last argument is true only for a
            // hidden hero the player owns.
            item->UpdateEntity(hero, true, hero.isHidden);
        }
    }
    if (auto* t = Find<ui::Text>(boxCountText)) {
        t->SetLocalisationKey("UI.LeftBox");
        t->SetFormatArgs({account ? account->Account().box : 0});
    }
    RefreshAlertInfo();
}

// The hero mark shows while at least one hero is new; both box marks show while at least one box
// is left.
void UIPopupInventory::RefreshAlertInfo() {
    auto* account = ServerNetworkManager::Instance(machine());
    bool anyNew = false;
    bool boxes = account && account->Account().box > 0;
    if (account)
        for (const HeroModel& h : account->Account().heroList) anyNew = anyNew || h.isNew;
    auto show = [this](const std::string& path, bool shown) {
        if (GameObject* o = Child(path)) o->SetActive(shown);
    };
    show(alertForHeroTab, anyNew);
    show(alertForBoxTab, boxes);
    show(alertForBoxButton, boxes);
}

void UIPopupInventory::OnSelectButton(const HeroModel& selectedHero) {
    if (auto* lobby = OutgameController::Instance(machine())) lobby->SelectHero(selectedHero);
    // The account's flag is cleared before `RefreshAlertInfo`, which reads it to decide whether
    // the hero mark stays.
    if (auto* account = ServerNetworkManager::Instance(machine()))
        for (HeroModel& h : account->EditAccount().heroList)
            if (h.heroID == selectedHero.heroID) h.isNew = false;
    RefreshAlertInfo();
    OutgameActions::RefreshLobby(machine());
    // The cards are updated in place rather than rebuilt, so the list is not torn down by a
    // selection. All of them refresh their buttons, not just the chosen one.
    for (ListItemHero* card : Cards()) {
        if (card->referencedHero.heroID == selectedHero.heroID) card->referencedHero.isNew = false;
        card->RefreshButton();
    }
}

void UIPopupInventory::OnBoxOpenButton() {
    if (auto* lobby = OutgameController::Instance(machine())) lobby->NormalBoxOpen();
}

std::vector<ListItemHero*> UIPopupInventory::Cards() const {
    std::vector<ListItemHero*> cards;
    if (GameObject* list = Child(heroesRect))
        for (Transform* t : list->transform().children()) {
            GameObject& o = t->gameObject();
            // Destroyed cards can still be among the children, for instance after `Refresh` has
            // cleared the list, and must not be returned.
            if (o.isDestroyed()) continue;
            if (auto* item = o.GetComponent<ListItemHero>()) cards.push_back(item);
        }
    return cards;
}

// Does nothing while the popup is opening or already closing, so the lobby is refreshed once per
// closing.
void UIPopupInventory::Close() {
    if (isOpening || isClosing) return;
    UIPopup::Close();
    if (auto* list = Find<ui::ScrollList>(heroesRect)) list->scrollPosition = 0;
    OutgameActions::RefreshLobby(machine());
}

}  // namespace quillet
