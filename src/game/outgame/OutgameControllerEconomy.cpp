// OutgameController: hero choice, box opening, purchases with coins and the advert rewards.
#include <algorithm>

#include "engine/Machine.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/OutgameUi.h"
#include "game/presentation/InterstitialRewardedManager.h"

namespace quillet {

namespace {

/// The amount the free-coin thank-you names.
constexpr int kFreeCoinShown = 99;

}  // namespace

// ---- Heroes --------------------------------------------------------------------------------

void OutgameController::SelectHero(const HeroModel& selectedHero) {
    // Asks the account to change its selection, then reads it back to learn whether it did.
    // Choosing the current hero again ends early, with nothing written to the preferences.
    machine().log().Info("OutgameController.SelectHero: " + selectedHero.heroID);
    auto* account = Account();
    if (!account) return;
    const HeroModel* current = account->Account().SelectedHero();
    if (current && current->heroID == selectedHero.heroID) return;
    account->SetSelectedHero(selectedHero.heroID);
    current = account->Account().SelectedHero();
    // Only a hero the account owns becomes the selection, and only that is remembered.
    if (!current || current->heroID != selectedHero.heroID) {
        machine().log().Warning("OutgameController.SelectHero: not owned: " + selectedHero.heroID);
        return;
    }
    machine().prefs().SetString(kSelectedHeroKey, selectedHero.heroID);
    machine().prefs().Save();
}

// Tries the stored hero, then the default one, then the first one owned in list order, and hands
// the winner to SelectHero. For example, a stored hero the player does not own gives way to
// "hero_001_blackman" if that one is owned.
void OutgameController::LoadSelectedHero() {
    auto* account = Account();
    if (!account) return;
    const auto& heroes = account->Account().heroList;
    // Returns a pointer into heroList, valid only while the list is left unchanged.
    auto owned = [&heroes](const std::string& id) -> const HeroModel* {
        auto it = std::find_if(heroes.begin(), heroes.end(),
                               [&](const HeroModel& h) { return h.heroID == id && h.isPossessed; });
        return it == heroes.end() ? nullptr : &*it;
    };
    // A stored hero the player does not own counts as missing: an edited preferences file must
    // not bring another hero's bonuses into a match.
    const HeroModel* hero = nullptr;
    if (machine().prefs().Has(kSelectedHeroKey))
        hero = owned(machine().prefs().GetString(kSelectedHeroKey));
    if (!hero) hero = owned(kDefaultHero);
    if (!hero) {
        auto first = std::find_if(heroes.begin(), heroes.end(),
                                  [](const HeroModel& h) { return h.isPossessed; });
        if (first != heroes.end()) hero = &*first;
    }
    if (!hero) {
        machine().log().Warning("OutgameController.LoadSelectedHero: the player owns no hero");
        return;
    }
    // Copied because hero points into the account's own list, and SelectHero is about to change
    // that account.
    const HeroModel chosen = *hero;
    SelectHero(chosen);
}

// ---- Boxes and purchases -------------------------------------------------------------------

void OutgameController::NormalBoxOpen() {
    auto* account = Account();
    // Having no box left ends the call silently, without raising the loading canvas.
    if (!account || account->Account().box <= 0) return;
    ShowLoading();
    Ref<OutgameController> self(this);
    account->BoxOpenNormal(
        [self](const HeroModel& hero, bool isNew, int compensationAmount) {
            if (!self) return;
            self->HideLoading();
            self->Ui().RefreshLobby();
            // The lobby and an inventory popup are brought up to date before the box popup opens,
            // so they already match the new hero or compensation when it closes.
            self->Ui().RefreshPopup(LobbyPopup::Inventory);
            self->Ui().OpenPopup(LobbyPopup::BoxOpen, {{"heroID", hero.heroID},
                                                       {"isNew", isNew},
                                                       {"compensationAmount", compensationAmount}});
        },
        [self] {
            if (self) self->HideLoading();
        });
}

// Asks the question shared by box and skin purchases; `purchase` runs on agreement, and declining
// does nothing.
void OutgameController::AskToPurchase(const std::string& itemText, std::function<void()> purchase) {
    const std::string question =
        machine().localisation().Format("UI.Message.confirm_purchase", {itemText});
    Ui().ShowAlert(
        question, std::move(purchase), [] {}, false);
}

// Checks the bundle and the coins before asking, and sends the request only after the player
// agrees. An unknown bundle is logged, while too few coins end the call silently.
void OutgameController::PurchaseItem(const std::string& bundleId) {
    machine().log().Info("OutgameController.PurchaseItem: " + bundleId);
    auto* account = Account();
    if (!account) return;
    const auto& bundles = account->Account().boxBundleList;
    auto bundle = std::find_if(bundles.begin(), bundles.end(),
                               [&](const BoxBundleModel& b) { return b.id == bundleId; });
    if (bundle == bundles.end()) {
        machine().log().Warning("OutgameController.PurchaseItem: no box bundle " + bundleId +
                                " in the catalog");
        return;
    }
    // Exactly enough is accepted: 100 coins buy a bundle priced 100, while 99 do not.
    if (account->Account().coin < bundle->price) return;
    Localisation& texts = machine().localisation();
    const std::string item = bundle->givingAmount == 1
                                 ? texts.Format("UI.Shop.Box.Singular", {1})
                                 : texts.Format("UI.Shop.Box", {bundle->givingAmount});
    Ref<OutgameController> self(this);
    // Captures the id rather than the iterator: the bundle list may have been replaced by the time
    // the player answers, and the account is looked up again for the same reason.
    AskToPurchase(item, [self, bundleId] {
        if (!self) return;
        auto* account = self->Account();
        if (!account) return;
        self->ShowLoading();
        account->PurchaseItem(
            bundleId,
            [self] {
                if (!self) return;
                self->HideLoading();
                self->OnPurchseItem();
            },
            [self] {
                if (!self) return;
                self->HideLoading();
                self->Ui().ShowAlertLocalized("UI.Message.purchase_failed");
            });
    });
}

void OutgameController::PurchaseSkin(const HeroModel& hero) {
    machine().log().Info("OutgameController.PurchaseItem: " + hero.heroID);
    auto* account = Account();
    if (!account || account->Account().coin < hero.price) return;
    const std::string name = machine().localisation().Get("Hero." + hero.heroID);
    Ref<OutgameController> self(this);
    // The hero is captured by value, since the caller's reference need not outlive the question.
    // The same copy serves the request.
    AskToPurchase(name, [self, hero] {
        if (!self) return;
        auto* account = self->Account();
        if (!account) return;
        self->ShowLoading();
        account->PurchaseSkin(
            hero,
            [self] {
                if (!self) return;
                self->HideLoading();
                self->OnPurchseItem();
            },
            [self] {
                if (!self) return;
                self->HideLoading();
                self->Ui().ShowAlertLocalized("UI.Message.purchase_failed");
            });
    });
}

// Reloads the inventory after a purchase of either kind, so coins and items come from the backend
// rather than from local sums. The thank-you waits for that reload; if it fails, the loading
// canvas comes down without a message, although the purchase itself has succeeded.
void OutgameController::OnPurchseItem() {
    auto* account = Account();
    if (!account) return;
    ShowLoading();
    Ref<OutgameController> self(this);
    account->GetInventory(
        [self] {
            if (!self) return;
            self->HideLoading();
            self->Ui().RefreshLobby();
            self->Ui().RefreshPopup(LobbyPopup::Inventory);
            self->Ui().ShowAlertLocalized("UI.Message.thank_you");
        },
        [self] {
            if (self) self->HideLoading();
        });
}

// ---- Advert rewards ------------------------------------------------------------------------

void OutgameController::ShowRewardedAdvert(std::function<void(ads::AdvertOutcome)> onComplete) {
    // Both advert flows pass through here, so a free-coin advert also uses up the one rewarded
    // advert that ShowRewardAds allows per visit. The flag is set before the outcome is known.
    isAdShown = true;
    ShowLoading();
    auto* adverts = InterstitialRewardedManager::Instance(machine());
    if (!adverts) {
        machine().log().Warning("OutgameController: no rewarded advert manager");
        // Reported through the same callback as a real outcome, because the callers' handlers are
        // what take the loading canvas down.
        return onComplete(ads::AdvertOutcome::Failed);
    }
    // Initialised on the first request rather than at sign-in. The flag sits on the manager, so
    // later requests skip this for as long as that manager lives.
    if (!adverts->isInited) {
        adverts->InitInterstitial();
        adverts->isInited = true;
    }
    adverts->ShowAds(std::move(onComplete));
}

// Unlike ShowRewardAds, this does not test isAdShown, so it can be asked for repeatedly in one
// visit.
void OutgameController::ShowFreeCoinAds() {
    Ref<OutgameController> self(this);
    Ui().ShowAlertLocalized(
        "UI.Message.ad_confirm_free_coin",
        [self] {
            if (!self) return;
            self->ShowRewardedAdvert([self](ads::AdvertOutcome outcome) {
                if (self) self->OnShowFreeCoinAds(outcome);
            });
        },
        [] {});
}

// Lowers the canvas raised by ShowRewardedAdvert. Only Finished earns the coins; every other
// outcome gets the "no advert" message, and ReceiveFreeCoin raises the canvas again for its own
// request.
void OutgameController::OnShowFreeCoinAds(ads::AdvertOutcome outcome) {
    HideLoading();
    if (outcome == ads::AdvertOutcome::Finished)
        ReceiveFreeCoin();
    else
        Ui().ShowAlertLocalized("UI.Message.no_ad_avail");
}

void OutgameController::ReceiveFreeCoin() {
    auto* account = Account();
    if (!account) return;
    ShowLoading();
    Ref<OutgameController> self(this);
    account->ReceiveFreeCoin(
        [self] {
            if (self) self->OnReceiveFreeCoin();
        },
        [self] {
            if (self) self->HideLoading();
        });
}

// The inventory is fetched when the player confirms the thank-you, so the coins on the lobby
// screen change after that message and not before it.
void OutgameController::OnReceiveFreeCoin() {
    HideLoading();
    Ref<OutgameController> self(this);
    Ui().ShowAlert(
        machine().localisation().Format("UI.Message.thank_you_with_rewards", {kFreeCoinShown}),
        [self] {
            if (!self) return;
            auto* account = self->Account();
            if (!account) return;
            self->ShowLoading();
            account->GetInventory(
                [self] {
                    if (!self) return;
                    self->HideLoading();
                    self->Ui().RefreshLobby();
                },
                [self] {
                    if (self) self->HideLoading();
                });
        },
        nullptr, false);
}

void OutgameController::ShowRewardAds(std::function<void()> onSuccessfullyAdded) {
    // True from the moment a player agrees to an advert. Declining the question leaves it false,
    // so the offer can be taken up later in the visit.
    if (isAdShown) {
        Ui().ShowAlertLocalized("UI.Message.ad_only_once");
        return;
    }
    // Stored in a field because the advert and the backend request both come between here and its
    // use. It stays there if the player declines, and the next request replaces it.
    recentActionForSuccessfulAdd = std::move(onSuccessfullyAdded);
    Ref<OutgameController> self(this);
    Ui().ShowAlertLocalized(
        "UI.Message.ad_confirm",
        [self] {
            if (!self) return;
            self->ShowRewardedAdvert([self](ads::AdvertOutcome outcome) {
                if (self) self->OnRewardAdsShown(outcome);
            });
        },
        [] {});
}

// Goes on to the backend only for Finished. On other outcomes the stored action stays unrun, since
// the reward has not been granted.
void OutgameController::OnRewardAdsShown(ads::AdvertOutcome outcome) {
    HideLoading();
    if (outcome == ads::AdvertOutcome::Finished)
        ReceiveDoubleReward();
    else
        Ui().ShowAlertLocalized("UI.Message.no_ad_avail");
}

void OutgameController::ReceiveDoubleReward() {
    auto* account = Account();
    if (!account) return;
    ShowLoading();
    Ref<OutgameController> self(this);
    account->ReceiveDoubleReward(
        [self](int receivedAmount) {
            if (self) self->OnReceiveDoubleReward(receivedAmount);
        },
        [self] {
            if (self) self->HideLoading();
        });
}

// Runs the caller's action before the thank-you is shown, so whatever it updates is already in
// place behind the alert.
void OutgameController::OnReceiveDoubleReward(int receivedAmount) {
    HideLoading();
    if (recentActionForSuccessfulAdd) {
        // Moved out and cleared before the call: a moved-from std::function has an unspecified
        // value, and an action that stores a new one must not have it wiped afterwards.
        auto action = std::move(recentActionForSuccessfulAdd);
        recentActionForSuccessfulAdd = nullptr;
        action();
    }
    Ui().ShowAlert(
        machine().localisation().Format("UI.Message.thank_you_with_rewards", {receivedAmount}), {},
        nullptr, false);
}

}  // namespace quillet
