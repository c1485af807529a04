// The lobby's economy operations against the in-process backend, alerts pressed by name.
#include <gtest/gtest.h>

#include <algorithm>

#include "LobbyRig.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/outgame/HeadlessOutgameUi.h"
#include "game/outgame/OutgameController.h"

namespace quillet {
namespace {

using test::DeviceStart;
using test::LobbyRig;

/// A signed-in lobby with this many coins granted on top of the new account's.
void SignedInWith(LobbyRig& rig, int extraCoins, DeviceStart start = {}) {
    // The helper returns void because gtest's ASSERT macros end a failed check with a plain
    // return.
    rig.Start("phone", start);
    ASSERT_TRUE(rig.SignedIn());
    if (extraCoins > 0) {
        // The grant changes the backend's balance, and the client learns of it through
        // GetInventory. Both callbacks set done, so the wait ends whichever of them is called.
        rig.admin().Grant(rig.account().Account().playerId, "CO", extraCoins);
        ASSERT_TRUE(rig.account().IsLoggedIn());
        bool done = false;
        rig.account().GetInventory([&] { done = true; }, [&] { done = true; });
        ASSERT_TRUE(rig.StepUntil([&] { return done; }));
    }
    rig.m().input().PressBack();  // what the sign-in opened (the news)
    rig.Step();
}

// The id has to be in the list, because the search result is dereferenced as it is. The reference
// points into the account's own list, so the tests look a hero up again after a backend answer
// instead of keeping it.
const HeroModel& Hero(LobbyRig& rig, const std::string& id) {
    const auto& heroes = rig.account().Account().heroList;
    return *std::find_if(heroes.begin(), heroes.end(),
                         [&](const HeroModel& h) { return h.heroID == id; });
}

TEST(LobbyPurchase, ABundleAsksWithItsBoxCountAndBuysOnOk) {
    struct Case {
        const char* bundle;
        const char* itemKey;
        int boxes;
    } cases[] = {
        {"bundle_box_001", "UI.Shop.Box.Singular", 1},
        {"bundle_box_005", "UI.Shop.Box", 5},
    };
    // A fresh rig per case lets the backend's call count start at zero and the coins at the same
    // balance.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        LobbyRig rig;
        SignedInWith(rig, 20000);
        const int coins = rig.account().Account().coin, boxes = rig.account().Account().box;
        Localisation& texts = rig.m().localisation();
        // The inner Format names the goods with their count, the outer one puts that name into the
        // question. One box has its own singular key; five boxes use the general one with 5 filled
        // in.
        const std::string question =
            texts.Format("UI.Message.confirm_purchase", {texts.Format(c.itemKey, {c.boxes})});
        rig.lobby().PurchaseItem(c.bundle);
        EXPECT_EQ(rig.AlertText(), question);
        ASSERT_TRUE(rig.Press("Cancel"));
        // Half a second of stepping gives a request sent in spite of Cancel time to show up in the
        // coins and the call count.
        rig.Step(0.5);
        EXPECT_EQ(rig.account().Account().coin, coins);
        EXPECT_EQ(rig.backend().Calls("PurchaseItem"), 0);

        rig.lobby().PurchaseItem(c.bundle);
        // Counted after the question is already open, so that the single refresh expected below
        // belongs to the purchase itself.
        const int refreshes = rig.screen().lobbyRefreshes;
        ASSERT_TRUE(rig.Press("OK"));
        // No step lies between the press and this check: the overlay has to be up as soon as OK is
        // taken. The wait below then needs both the overlay gone and the next alert open.
        EXPECT_TRUE(rig.Busy());
        ASSERT_TRUE(rig.StepUntil([&] { return !rig.Busy() && rig.Alert(); }));
        EXPECT_EQ(rig.AlertText(), texts.Get("UI.Message.thank_you"));
        // The price is not repeated here, so the coins just have to fall. The boxes are a lower
        // bound: a new account starts with 1, so the bundle of five must leave at least 6.
        EXPECT_LT(rig.account().Account().coin, coins);
        EXPECT_GE(rig.account().Account().box, boxes + c.boxes);
        EXPECT_EQ(rig.screen().lobbyRefreshes, refreshes + 1);
    }
}

TEST(LobbyPurchase, TooFewCoinsOrAnUnknownBundleDoNothingAndAFailureSaysSo) {
    LobbyRig rig;
    SignedInWith(rig, 0);  // 300 coins: a bundle costs more
    // Three refusals in a row: two for want of coins, one for an id the catalog lacks. None may
    // leave an alert or the overlay, and the unknown id must also be named in the log.
    rig.lobby().PurchaseItem("bundle_box_001");
    rig.lobby().PurchaseSkin(Hero(rig, "hero_002_redfox"));
    rig.lobby().PurchaseItem("bundle_box_999");
    rig.Step();
    EXPECT_EQ(rig.Alert(), nullptr);
    EXPECT_FALSE(rig.Busy());
    EXPECT_TRUE(rig.m().log().Contains("no box bundle bundle_box_999 in the catalog"));

    rig.admin().Grant(rig.account().Account().playerId, "CO", 5000);
    // No callbacks are passed, so a fixed half second of stepping stands in for waiting on a flag.
    rig.account().GetInventory({}, {});
    rig.Step(0.5);
    // A skin is bought through the same backend call as a bundle, so this makes the skin purchase
    // fail. The question still appears first, since the backend is asked after OK.
    rig.backend().FailNext("PurchaseItem");
    rig.lobby().PurchaseSkin(Hero(rig, "hero_002_redfox"));
    EXPECT_EQ(rig.AlertText(),
              rig.m().localisation().Format("UI.Message.confirm_purchase",
                                            {rig.m().localisation().Get("Hero.hero_002_redfox")}));
    ASSERT_TRUE(rig.Press("OK"));
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Busy() && rig.Alert(); }));
    EXPECT_EQ(rig.AlertText(), rig.m().localisation().Get("UI.Message.purchase_failed"));
    EXPECT_FALSE(Hero(rig, "hero_002_redfox").isPossessed);
}

TEST(LobbyBoxes, OpeningNeedsABoxAndShowsTheHeroDrawn) {
    LobbyRig rig;
    SignedInWith(rig, 0);
    ASSERT_EQ(rig.account().Account().box, 1);  // a new account's box
    rig.lobby().NormalBoxOpen();
    EXPECT_TRUE(rig.Busy());
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Busy(); }));
    const nlohmann::json* opened = rig.screen().PopupValues(LobbyPopup::BoxOpen);
    ASSERT_NE(opened, nullptr);
    // The id comes from the popup's values and the ownership from the account, so the two must
    // agree on the hero drawn once the overlay is gone.
    EXPECT_TRUE(Hero(rig, (*opened)["heroID"].get<std::string>()).isPossessed);
    EXPECT_EQ(rig.account().Account().box, 0);
    // Without a box: nothing at all, not even the overlay.
    const int calls = rig.backend().TotalCalls();
    rig.lobby().NormalBoxOpen();
    EXPECT_FALSE(rig.Busy());
    rig.Step(0.5);
    // The total over all backend calls is compared, so a request of another kind would be noticed
    // too. The popup count stays at the 1 from the first opening.
    EXPECT_EQ(rig.backend().TotalCalls(), calls);
    EXPECT_EQ(rig.screen().PopupOpenings(LobbyPopup::BoxOpen), 1);
}

TEST(LobbyHeroes, TheStoredHeroIsTakenOnlyWhenOwned) {
    struct Case {
        const char* stored;  ///< null: nothing stored
        const char* selected;
    } cases[] = {
        {nullptr, OutgameController::kDefaultHero},
        {"hero_009_phantom", OutgameController::kDefaultHero},  // not owned: counts as missing
        {"hero_unknown", OutgameController::kDefaultHero},
        {"hero_002_redfox", "hero_002_redfox"},  // bought below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "nothing");
        LobbyRig rig;
        SignedInWith(rig, 10000);
        // Comparing through std::string compares the characters; two const char pointers would
        // compare addresses. A hero other than the default has to be bought first, and the 10000
        // extra coins pay for it.
        if (std::string(c.selected) != OutgameController::kDefaultHero) {
            rig.lobby().PurchaseSkin(Hero(rig, c.selected));
            ASSERT_TRUE(rig.Press("OK"));
            ASSERT_TRUE(rig.StepUntil([&] { return !rig.Busy() && rig.Alert(); }));
        }
        if (c.stored)
            rig.m().prefs().SetString(OutgameController::kSelectedHeroKey, c.stored);
        else
            rig.m().prefs().Delete(OutgameController::kSelectedHeroKey);
        // The second start on the same rig is the point of the test: the preference was written
        // after the first sign-in, and the new sign-in has to pick the hero from it.
        rig.Start("phone");
        ASSERT_TRUE(rig.SignedIn());
        ASSERT_NE(rig.account().Account().SelectedHero(), nullptr);
        EXPECT_EQ(rig.account().Account().SelectedHero()->heroID, c.selected);
    }
}

TEST(LobbyHeroes, SelectingTheSelectedHeroWritesNothing) {
    LobbyRig rig;
    SignedInWith(rig, 0);
    // If another hero were selected, the call below would be a real change and the missing key
    // would prove nothing.
    ASSERT_EQ(rig.account().Account().SelectedHero()->heroID, OutgameController::kDefaultHero);
    rig.lobby().SelectHero(Hero(rig, OutgameController::kDefaultHero));
    EXPECT_FALSE(rig.m().prefs().Has(OutgameController::kSelectedHeroKey));
    // A hero the player does not own is not taken either.
    rig.lobby().SelectHero(Hero(rig, "hero_009_phantom"));
    EXPECT_FALSE(rig.m().prefs().Has(OutgameController::kSelectedHeroKey));
    EXPECT_EQ(rig.account().Account().SelectedHero()->heroID, OutgameController::kDefaultHero);
}

TEST(LobbyAdverts, FreeCoinsForAWatchedAdvertThenTheDoubledRewardOnlyAfterANewVisit) {
    LobbyRig rig;
    SignedInWith(rig, 0);
    const int coins = rig.account().Account().coin;
    rig.lobby().ShowFreeCoinAds();
    EXPECT_EQ(rig.AlertText(), rig.m().localisation().Get("UI.Message.ad_confirm_free_coin"));
    ASSERT_TRUE(rig.Press("OK"));
    // The flag is set by the OK itself, before the advert has ended. It is what this visit's
    // second offer runs into below.
    EXPECT_TRUE(rig.lobby().isAdShown);
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Busy() && rig.Alert(); }));
    EXPECT_EQ(rig.AlertText(),
              rig.m().localisation().Format("UI.Message.thank_you_with_rewards", {99}));
    ASSERT_TRUE(rig.Press("OK"));
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Busy(); }));
    EXPECT_GT(rig.account().Account().coin, coins);

    // One counter serves both offers, and the wait at the end expects exactly one run in total:
    // the refused offer must not call back, the watched one must.
    int added = 0;
    rig.lobby().ShowRewardAds([&] { ++added; });
    EXPECT_EQ(rig.AlertText(), rig.m().localisation().Get("UI.Message.ad_only_once"));
    ASSERT_TRUE(rig.Press("OK"));

    // A match later, the next visit offers the doubled reward; watched, it doubles the report's.
    rig.PlayMatch(1, 2, GameplayModeType::F4A_DEATHMATCH);
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    ASSERT_TRUE(rig.lobby().lastReport().has_value());
    const int reward = rig.lobby().lastReport()->rewardCoin;
    const int before = rig.account().Account().coin;
    rig.lobby().ShowRewardAds([&] { ++added; });
    EXPECT_EQ(rig.AlertText(), rig.m().localisation().Get("UI.Message.ad_confirm"));
    ASSERT_TRUE(rig.Press("OK"));
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Busy() && added == 1; }));
    EXPECT_EQ(rig.AlertText(),
              rig.m().localisation().Format("UI.Message.thank_you_with_rewards", {reward}));
    // The advert pays the report's reward once more. With 400 coins before and a reward of 40, the
    // balance must be exactly 440.
    EXPECT_EQ(rig.account().Account().coin, before + reward);
}

TEST(LobbyAdverts, AnAdvertThatIsNotWatchedToTheEndGrantsNothing) {
    for (auto mode : {ads::HouseAdvertMode::Skipped, ads::HouseAdvertMode::Failed,
                      ads::HouseAdvertMode::NotReady}) {
        SCOPED_TRACE(std::string(ads::HouseAdvertModeName(mode)));
        LobbyRig rig;
        DeviceStart start;
        // The mode travels in the start options, so it is in force from the sign-in on.
        start.adverts = mode;
        SignedInWith(rig, 0, start);
        const int coins = rig.account().Account().coin;
        rig.lobby().ShowFreeCoinAds();
        ASSERT_TRUE(rig.Press("OK"));
        ASSERT_TRUE(rig.StepUntil([&] { return !rig.Busy() && rig.Alert(); }));
        EXPECT_EQ(rig.AlertText(), rig.m().localisation().Get("UI.Message.no_ad_avail"));
        // Set even though nothing was watched to the end: the flag records the attempt, not a
        // finished advert.
        EXPECT_TRUE(rig.lobby().isAdShown);
        rig.Step(0.5);
        EXPECT_EQ(rig.account().Account().coin, coins);
        EXPECT_EQ(rig.backend().Calls("PurchaseItem"), 0);
    }
}

}  // namespace
}  // namespace quillet
