/*
 * Tests the account's sign-in against a world whose server data the tests can change. Signing in
 * on a device runs a chain of requests that either completes the account or gives a reason for
 * refusing. Devices made with the same key reach the same server account, which the tests use to
 * imitate later runs. Devices marked Scripted put a ScriptedBackend in the way, so that calls can
 * be counted and failed.
 */
#include <regex>

#include <gtest/gtest.h>

#include "AccountWorld.h"
#include "game/backend/NewsImageCache.h"

namespace quillet::test {
namespace {

// Gives null for an unknown id. The pointer leads into heroList itself, so don't keep it across a
// sign-in that rebuilds the list.
const HeroModel* FindHero(const ServerNetworkManager& account, const std::string& id) {
    for (const auto& hero : account.Account().heroList)
        if (hero.heroID == id) return &hero;
    return nullptr;
}

TEST(SignIn, NewDeviceGetsTheWholeAccount) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("new-phone").Scripted());
    ServerNetworkManager& account = *phone->account;

    // Two requests while the chain runs share one sign-in.
    Outcome first, second;
    account.Login(first.Ok(), first.Reason());
    account.Login(second.Ok(), second.Reason());
    // Answers come while the device is stepped, so both outcomes have to be waited for before
    // anything is checked.
    ASSERT_TRUE(phone->StepUntil([&] { return first.done && second.done; }));
    ASSERT_TRUE(first.ok && second.ok) << first.reason << second.reason;
    EXPECT_EQ(phone->scripted->Calls("LoginWithAndroidDeviceID"), 1);
    EXPECT_TRUE(phone->Logged("ServerNetworkManager.Login: Android Device"));
    EXPECT_FALSE(phone->Logged("new-phone")) << "the sign-in key is never logged";

    EXPECT_TRUE(account.IsLoggedIn());
    EXPECT_FALSE(account.Account().playerId.empty());
    // A new name is all tail: something like "#0427" matches, and without its tail it is empty.
    EXPECT_TRUE(std::regex_match(account.Account().nickName, std::regex("#[0-9]{4}")));
    EXPECT_EQ(account.Account().NickNameWithoutTail(), "");
    EXPECT_EQ(account.Account().coin, 300);
    EXPECT_EQ(account.Account().adTicket, 3);
    EXPECT_EQ(account.Account().box, 1);
    EXPECT_EQ(account.Account().level, 1);
    EXPECT_EQ(account.Account().exp, 0);
    EXPECT_EQ(account.Account().maxLevel, 50);
    EXPECT_EQ(account.Account().bestScore, 0);

    // Heroes: the catalog's, sorted by id, only the starting one owned, none new.
    ASSERT_EQ(account.Account().heroList.size(), 9u);
    EXPECT_TRUE(
        std::is_sorted(account.Account().heroList.begin(), account.Account().heroList.end(),
                       [](const HeroModel& a, const HeroModel& b) { return a.heroID < b.heroID; }));
    // Hidden and unowned heroes stay in the list with their flags set, so the count of 9 includes
    // the phantom.
    for (const auto& hero : account.Account().heroList) {
        EXPECT_EQ(hero.isPossessed, hero.heroID == "hero_001_blackman") << hero.heroID;
        EXPECT_FALSE(hero.isNew) << hero.heroID;
        EXPECT_EQ(hero.isHidden, hero.heroID == "hero_009_phantom") << hero.heroID;
    }
    const HeroModel* blackman = FindHero(account, "hero_001_blackman");
    ASSERT_TRUE(blackman);
    EXPECT_EQ(blackman->rank, "hero_normal");
    EXPECT_EQ(blackman->factionID, "faction_shadow");
    EXPECT_EQ(blackman->skinID, 1);
    EXPECT_EQ(blackman->price, 2000);
    EXPECT_EQ(blackman->bonusList, (std::map<std::string, int>{{"bonus_hp", 10}}));

    ASSERT_EQ(account.Account().boxBundleList.size(), 3u);
    // Columns are id, boxes, bonus and price. The first row names std::tuple so that the type can
    // be deduced, and the braced rows are converted to it.
    for (const auto& [id, boxes, bonus, price] : {std::tuple{"bundle_box_001", 1, 0, 1000},
                                                  {"bundle_box_005", 5, 1, 4000},
                                                  {"bundle_box_012", 12, 2, 10000}}) {
        auto it = std::find_if(account.Account().boxBundleList.begin(),
                               account.Account().boxBundleList.end(),
                               [&](const BoxBundleModel& b) { return b.id == id; });
        ASSERT_NE(it, account.Account().boxBundleList.end()) << id;
        EXPECT_EQ(it->givingAmount, boxes) << id;
        EXPECT_EQ(it->bonusAmount, bonus) << id;
        EXPECT_EQ(it->price, price) << id;
    }

    // News: the desktop reads the Android version; the picture is loaded and kept.
    EXPECT_EQ(account.Account().newsVersion, 1);
    EXPECT_EQ(account.Account().newsLink, "https://quillet.example/news/1");
    EXPECT_TRUE(NewsImageCache::IsPicture(account.Account().newsTexture));
    EXPECT_TRUE(std::filesystem::exists(phone->dataFolder / "news_1.png"));

    // Signed in: answered at once, nothing asked, nothing reloaded.
    const int calls = phone->scripted->TotalCalls();
    // A marker: had the second Login reloaded the account, the balance would be 300 again instead
    // of -5.
    account.EditAccount().coin = -5;
    Outcome again;
    account.Login(again.Ok(), again.Reason());
    // Checked before the next Step, so the answer must have come inside Login. The step after it
    // gives a wrongly sent request a chance to show.
    EXPECT_TRUE(again.ok);
    phone->machine->Step(1.0 / 30.0);
    EXPECT_EQ(phone->scripted->TotalCalls(), calls);
    EXPECT_EQ(account.Account().coin, -5);

    // The same device on a new run: the same account, the news read from the device.
    auto rerun = world.NewDevice(Phone("new-phone"));
    ASSERT_EQ(rerun->SignIn(), "");
    EXPECT_EQ(rerun->account->Account().playerId, account.Account().playerId);
    // The two log lines tell a cache hit from a download; the equal texture shows that the cached
    // picture is the same one.
    EXPECT_TRUE(rerun->Logged("DownloadNewsImageCoroutine: Cache exists."));
    EXPECT_FALSE(rerun->Logged("Download image from"));
    EXPECT_EQ(rerun->account->Account().newsTexture, account.Account().newsTexture);
}

TEST(SignIn, TitleDataRefusesMaintenanceFirstThenOldVersions) {
    struct Case {
        const char* maintenance;
        const char* minimum;
        const char* reason;
    };
    // The first row breaks both rules and must report maintenance, which fixes the order of the
    // checks. The last three rows surround the version limit: a minimum of 0.1.1 refuses this
    // build, while 0.1.0 and 0.0.9 let it in.
    const Case cases[] = {
        {"1", "9.0", "in_maintenence"},
        {"1", "0.1", "in_maintenence"},
        {"0", "0.1.1", "below_min_version"},
        {"0", "0.1.0", ""},
        {"0", "0.0.9", ""},
    };
    AccountWorld world;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.maintenance) + " " + c.minimum);
        world.admin().TitleDataSet("in_maintenance", c.maintenance);
        world.admin().TitleDataSet("min_version", c.minimum);
        // A fresh key per row, so no row profits from an earlier account or session.
        auto phone = world.NewDevice(Phone("refusal-" + std::to_string(n++)));
        EXPECT_EQ(phone->SignIn(), c.reason);
        EXPECT_EQ(phone->account->IsLoggedIn(), std::string(c.reason).empty());
    }

    // The lobby's refresh check gives the same answers to a signed-in player.
    world.admin().TitleDataSet("in_maintenance", "0");
    world.admin().TitleDataSet("min_version", "0.1");
    auto phone = world.NewDevice(Phone("refresh"));
    ASSERT_EQ(phone->SignIn(), "");
    for (const auto& c : cases) {
        world.admin().TitleDataSet("in_maintenance", c.maintenance);
        world.admin().TitleDataSet("min_version", c.minimum);
        Outcome check;
        phone->account->GetTitleData(check.Ok(), check.Reason());
        ASSERT_TRUE(phone->Settle(check));
        EXPECT_EQ(check.reason, c.reason);
        EXPECT_EQ(check.ok, std::string(c.reason).empty());
    }
    // A refused sign-in is no sign-in: once the game is open again, the chain runs in full.
    world.admin().TitleDataSet("in_maintenance", "1");
    auto later = world.NewDevice(Phone("later"));
    EXPECT_EQ(later->SignIn(), "in_maintenence");
    EXPECT_FALSE(later->Refresh()) << "no session is left to act with";
    world.admin().TitleDataSet("in_maintenance", "0");
    world.admin().TitleDataSet("min_version", "0.1");
    EXPECT_EQ(later->SignIn(), "");
    EXPECT_EQ(later->account->Account().heroList.size(), 9u);
}

TEST(SignIn, IosBuildUnderReviewLoadsNoNews) {
    AccountWorld world;
    world.admin().TitleDataSet("reviewing_ios_version", "0.1.0");
    auto ios = world.NewDevice(Phone("ios").On(Platform::IOS));
    ASSERT_EQ(ios->SignIn(), "");
    EXPECT_TRUE(ios->account->Account().isInReview);
    EXPECT_EQ(ios->account->Account().newsVersion, -1);
    EXPECT_EQ(ios->account->Account().newsLink, "");
    EXPECT_FALSE(ios->Logged("DownloadNewsImageCoroutine"));
    EXPECT_FALSE(std::filesystem::exists(ios->dataFolder / "news_1.png"));

    // Another version under review: the news come as usual.
    auto released = world.NewDevice(Phone("ios-2").On(Platform::IOS));
    // Set before SignIn, which uses it: 0.2 is not the 0.1.0 under review, so news version 1 is
    // loaded.
    released->account->applicationVersion = "0.2";
    ASSERT_EQ(released->SignIn(), "");
    EXPECT_FALSE(released->account->Account().isInReview);
    EXPECT_EQ(released->account->Account().newsVersion, 1);
}

TEST(SignIn, FailureHalfWayIsNoSignIn) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("flaky").Scripted());
    // The login itself goes through and the catalog call fails after it, so the account must still
    // count as signed out although the server accepted the player.
    phone->scripted->FailNext("GetCatalogItems");
    EXPECT_EQ(phone->SignIn(), "network");
    EXPECT_FALSE(phone->account->IsLoggedIn());
    // The next attempt signs in again and rebuilds the account once.
    EXPECT_EQ(phone->SignIn(), "");
    // Two logins, because the failed attempt got that far as well. Nine heroes below, not 18,
    // means nothing was added twice.
    EXPECT_EQ(phone->scripted->Calls("LoginWithAndroidDeviceID"), 2);
    EXPECT_EQ(phone->account->Account().heroList.size(), 9u);

    auto offline = world.NewDevice(Phone("offline").Scripted());
    offline->scripted->FailNext("LoginWithAndroidDeviceID");
    EXPECT_EQ(offline->SignIn(), "network");
    // Failed calls are counted too, so 0 means the chain stopped before it ever asked for the
    // catalog.
    EXPECT_EQ(offline->scripted->Calls("GetCatalogItems"), 0);
}

// One social id, three devices: the guest links it, a social sign-in uses it, and another guest is
// refused it. The link has to come first, since the later steps depend on the id already belonging
// to the guest.
TEST(SignIn, GuestLinksToTheSocialIdAndSignsInWithItLater) {
    AccountWorld world;
    auto guest = world.NewDevice(Phone("guest-phone"));
    ASSERT_EQ(guest->SignIn(), "");

    Outcome link;
    guest->account->LinkAccountWithCustomAuthkey("social-user-1", link.Ok(), link.Fail());
    ASSERT_TRUE(guest->Settle(link));
    EXPECT_TRUE(link.ok);
    EXPECT_FALSE(guest->Logged("social-user-1"));

    // In this mode the device's key serves as the custom id, so it must be the very string the
    // guest linked.
    auto social = world.NewDevice(
        Phone("social-user-1").Mode(OptionManager::LoginModeType::PLATFORM_DEFAULT));
    ASSERT_EQ(social->SignIn(), "");
    EXPECT_TRUE(social->Logged("ServerNetworkManager.Login: Custom for Generic Social Platform"));
    EXPECT_EQ(social->account->Account().playerId, guest->account->Account().playerId);

    // Another guest cannot take the id; it keeps its own account and key.
    auto other = world.NewDevice(Phone("other-phone"));
    ASSERT_EQ(other->SignIn(), "");
    const std::string otherId = other->account->Account().playerId;
    Outcome taken;
    other->account->LinkAccountWithCustomAuthkey("social-user-1", taken.Ok(), taken.Fail());
    ASSERT_TRUE(other->Settle(taken));
    EXPECT_FALSE(taken.ok);
    EXPECT_EQ(other->account->Account().authKey, "other-phone");
    // Signing in again with the old key shows that the server side is unchanged as well, not just
    // the authKey held in memory.
    auto otherAgain = world.NewDevice(Phone("other-phone"));
    ASSERT_EQ(otherAgain->SignIn(), "");
    EXPECT_EQ(otherAgain->account->Account().playerId, otherId);
}

}  // namespace
}  // namespace quillet::test
