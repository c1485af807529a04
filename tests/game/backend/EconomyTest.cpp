/*
 * Tests buying, coupons, renaming and the reading of catalog and inventory answers. Each test
 * signs a device in to a fresh AccountWorld; calls go through Do, which reports whether they
 * succeeded, and Refresh then brings the account's coins, boxes and heroes up to date with the
 * backend. Devices made with Scripted can also edit an answer, fail the next call of a given name
 * and count calls.
 */
#include <gtest/gtest.h>

#include "AccountWorld.h"

namespace quillet::test {
namespace {

// Finds a hero by id and throws if there is none, so a test fails with the id in the message. The
// reference points into the account's list and can dangle once that list is rebuilt; copy the hero
// if it must outlast a refresh, as the purchase test does with redfox.
const HeroModel& Hero(const ServerNetworkManager& account, const std::string& id) {
    for (const auto& hero : account.Account().heroList)
        if (hero.heroID == id) return hero;
    throw std::runtime_error("no hero " + id);
}

TEST(Economy, PurchasesCheckCoinsAndPriceOnTheBackend) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("shopper").Scripted());
    ASSERT_EQ(phone->SignIn(), "");
    ServerNetworkManager& account = *phone->account;

    auto buy = [&](const std::string& id) {
        return phone->Do([&](Outcome& o) { account.PurchaseItem(id, o.Ok(), o.Fail()); });
    };
    EXPECT_FALSE(buy("bundle_box_001")) << "300 coins do not buy a 1000-coin bundle";

    // An advert ticket buys 99 coins.
    EXPECT_TRUE(phone->Do([&](Outcome& o) { account.ReceiveFreeCoin(o.Ok(), o.Fail()); }));
    EXPECT_TRUE(phone->Logged("ServerNetworkManager.ReceiveFreeCoin"));
    ASSERT_TRUE(phone->Refresh());
    // The 300 coins of a new account and the 99 from the ticket make 399.
    EXPECT_EQ(account.Account().coin, 399);
    EXPECT_EQ(account.Account().adTicket, 2);

    world.admin().Grant(account.Account().playerId, "CO", 8000);
    ASSERT_TRUE(phone->Refresh());
    EXPECT_TRUE(buy("bundle_box_005"));
    EXPECT_TRUE(phone->Logged("ServerNetworkManager.PurchaseItem: box_00_normal"));
    ASSERT_TRUE(phone->Refresh());
    // The grant raises 399 coins to 8399. The bundle costs 4000, which leaves 4399, and its five
    // boxes join the one that a new account owns.
    EXPECT_EQ(account.Account().box, 6);
    EXPECT_EQ(account.Account().coin, 4399);

    // A price the catalog does not have is refused; an unknown bundle never reaches the backend.
    account.EditAccount().boxBundleList[0].price -= 1;
    EXPECT_FALSE(buy(account.EditAccount().boxBundleList[0].id));
    // Counted after the wrong price was refused, so the unknown id alone could raise the number.
    const int calls = phone->scripted->Calls("PurchaseItem");
    EXPECT_FALSE(buy("bundle_box_999"));
    EXPECT_EQ(phone->scripted->Calls("PurchaseItem"), calls);
    ASSERT_TRUE(phone->Refresh());
    EXPECT_EQ(account.Account().coin, 4399);

    // A hero bought in this run is new at the next refresh; the starting one is not.
    const HeroModel redfox = Hero(account, "hero_002_redfox");
    ASSERT_FALSE(redfox.isPossessed);
    EXPECT_TRUE(phone->Do([&](Outcome& o) { account.PurchaseSkin(redfox, o.Ok(), o.Fail()); }));
    ASSERT_TRUE(phone->Refresh());
    EXPECT_TRUE(Hero(account, "hero_002_redfox").isPossessed);
    EXPECT_TRUE(Hero(account, "hero_002_redfox").isNew);
    EXPECT_FALSE(Hero(account, "hero_001_blackman").isNew);
    EXPECT_EQ(account.Account().coin, 4399 - redfox.price);
    // redfox is the copy taken before the purchase and still says that it is not possessed, so the
    // refusal cannot rest on the flag in the hero passed in.
    EXPECT_FALSE(phone->Do([&](Outcome& o) { account.PurchaseSkin(redfox, o.Ok(), o.Fail()); }))
        << "owned already";
}

TEST(Economy, InventoryRefreshReadsBoxesAndKeepsHeroes) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("counter").Scripted());
    ASSERT_EQ(phone->SignIn(), "");
    ServerNetworkManager& account = *phone->account;
    // A null edit leaves the answer as the backend gave it; boxes is the count expected after the
    // refresh.
    struct Case {
        const char* name;
        std::function<void(backend::InventoryResult&)> edit;
        int boxes;
    };
    // A box item without a count reads as one box, and a missing item as none. The last case
    // removes the heroes as well, yet the one owned before must stay possessed.
    const Case cases[] = {
        {"as answered", nullptr, 1},
        {"box without a count", [](auto& r) { r.inventory.front().remainingUses.reset(); }, 1},
        {"no box item",
         [](auto& r) {
             std::erase_if(r.inventory, [](auto& i) { return i.itemId == "box_00_normal"; });
         },
         0},
        {"no heroes at all", [](auto& r) { r.inventory.clear(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        phone->scripted->editInventory = [edit = c.edit](backend::InventoryResult& r) {
            // Brings the box item to the front, so that the case which edits inventory.front()
            // changes the box and not a hero.
            std::stable_sort(r.inventory.begin(), r.inventory.end(), [](auto& a, auto& b) {
                return (a.itemId == "box_00_normal") > (b.itemId == "box_00_normal");
            });
            if (edit) edit(r);
        };
        ASSERT_TRUE(phone->Refresh());
        EXPECT_EQ(account.Account().box, c.boxes);
        EXPECT_TRUE(Hero(account, "hero_001_blackman").isPossessed) << "heroes are never lost";
    }
}

TEST(Economy, CouponIsRedeemedOnce) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("lucky"));
    ASSERT_EQ(phone->SignIn(), "");
    ServerNetworkManager& account = *phone->account;
    auto redeem = [&](const std::string& code) {
        return phone->Do([&](Outcome& o) { account.RedeemCoupon(code, o.Ok(), o.Fail()); });
    };
    EXPECT_TRUE(redeem("QUILLET-WELCOME-2024"));
    ASSERT_TRUE(phone->Refresh());
    // The coupon adds 500 coins and one box to the 300 coins and one box of a new account.
    EXPECT_EQ(account.Account().coin, 800);
    EXPECT_EQ(account.Account().box, 2);
    EXPECT_FALSE(redeem("QUILLET-WELCOME-2024"));
    EXPECT_FALSE(redeem("QUILLET-NO-SUCH-CODE"));
    // Reads the backend's numbers again, to show that the refused codes granted nothing there
    // either.
    ASSERT_TRUE(phone->Refresh());
    EXPECT_EQ(account.Account().coin, 800);
}

TEST(Economy, NameChangesGetANewTailAndAFailureKeepsTheOldName) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("named").Scripted());
    ASSERT_EQ(phone->SignIn(), "");
    ServerNetworkManager& account = *phone->account;
    auto rename = [&](const std::string& name) {
        return phone->Do([&](Outcome& o) { account.SetPlayerName(name, o.Ok(), o.Fail()); });
    };
    ASSERT_TRUE(rename("Alice"));
    const std::string first = account.Account().nickName;
    EXPECT_EQ(account.Account().NickNameWithoutTail(), "Alice");
    // "Alice" has five characters, and "#" with a four-digit tail adds five more.
    EXPECT_EQ(first.size(), 10u);
    ASSERT_TRUE(rename("Alice"));
    EXPECT_EQ(account.Account().NickNameWithoutTail(), "Alice");
    EXPECT_NE(account.Account().nickName, first) << "a new tail (the seeded draws differ)";
    const std::string kept = account.Account().nickName;

    EXPECT_FALSE(rename("Bad\x01Name")) << "the backend refuses control characters";
    EXPECT_EQ(account.Account().nickName, kept);
    // This name is valid, so the failure comes from the call and not from the backend's check of
    // the text.
    phone->scripted->FailNext("UpdateUserTitleDisplayName");
    EXPECT_FALSE(rename("Bob"));
    EXPECT_EQ(account.Account().nickName, kept);

    // A second device with the same id reads the name from the backend, which shows that neither
    // failed rename was stored.
    auto rerun = world.NewDevice(Phone("named"));
    ASSERT_EQ(rerun->SignIn(), "");
    EXPECT_EQ(rerun->account->Account().nickName, kept);
}

TEST(Economy, BadCatalogEntriesAreSkippedNotFatal) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("careful").Scripted());
    // Set before the sign-in, because the catalog is read during it. The edits give a skin that is
    // no number, data that is no JSON, a tag that is no number and no tags at all. Two of nine
    // heroes drop out, which leaves seven, and bundle_box_001 is the one bundle left.
    phone->scripted->editCatalog = [](backend::CatalogResult& r) {
        for (auto& item : r.catalog) {
            if (item.itemId == "hero_002_redfox") item.customData = R"({"skin": "two"})";
            if (item.itemId == "hero_003_greenleaf") item.customData = "not json";
            if (item.itemId == "bundle_box_005") item.tags = {"five"};
            if (item.itemId == "bundle_box_012") item.tags.clear();
        }
    };
    ASSERT_EQ(phone->SignIn(), "");
    ServerNetworkManager& account = *phone->account;
    EXPECT_EQ(account.Account().heroList.size(), 7u);
    EXPECT_THROW(Hero(account, "hero_002_redfox"), std::runtime_error);
    EXPECT_THROW(Hero(account, "hero_003_greenleaf"), std::runtime_error);
    ASSERT_EQ(account.Account().boxBundleList.size(), 1u);
    EXPECT_EQ(account.Account().boxBundleList[0].id, "bundle_box_001");
    EXPECT_TRUE(phone->Logged("ServerNetworkManager.GetCatalog: hero_002_redfox skipped"));
    EXPECT_TRUE(phone->Logged("ServerNetworkManager.GetCatalog: bundle_box_012 skipped"));
}

TEST(Economy, SelectedHeroIsNoneForAnEmptyListOrABadIndex) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("picker"));
    ServerNetworkManager& account = *phone->account;
    // No sign-in has filled the hero list yet, so there is nothing to select.
    EXPECT_EQ(account.Account().SelectedHero(), nullptr);
    ASSERT_EQ(phone->SignIn(), "");
    // With nine heroes the valid indexes are 0 to 8: one value lies below, one just past the end
    // and one far beyond.
    for (int index : {-1, 9, 1000}) {
        account.EditAccount().selectedHeroID = index;
        EXPECT_EQ(account.Account().SelectedHero(), nullptr) << index;
    }
    account.SetSelectedHero("hero_002_redfox");  // not owned: ignored
    // The 1000 is left from the last round of the loop, so finding it again shows that the call
    // changed nothing.
    EXPECT_EQ(account.EditAccount().selectedHeroID, 1000);
    account.SetSelectedHero("hero_001_blackman");
    ASSERT_NE(account.Account().SelectedHero(), nullptr);
    EXPECT_EQ(account.Account().SelectedHero()->heroID, "hero_001_blackman");
}

}  // namespace
}  // namespace quillet::test
