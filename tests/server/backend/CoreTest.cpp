// The server core in process, with a clock the test moves: seasons, ties, recharge, boxes.
#include <fstream>
#include <set>

#include <unistd.h>

#include "BuildPaths.h"
#include "CoreFixture.h"
#include "server/backend/AdminCommands.h"
#include "server/backend/DisplayNames.h"
#include "server/backend/Schema.h"

namespace quillet::backendd::test {
namespace {

using nlohmann::json;

// Amounts are read from the shipped file, so the expectations follow the content when a reward is
// changed.
nlohmann::json ShippedRewards() {
    std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/content/backend/rewards.json");
    return json::parse(in);
}

TEST_F(CoreFixture, TheRatingSeasonEndsAtMondayMidnightUtcAndTheBestScoreStays) {
    const auto ticket = Login("player");
    // The fixture's clock stands at 23:00 on Sunday, so this fight still belongs to the season
    // that ends an hour later.
    Report(ticket, 700, 1, 4);
    auto elo = Data("GetLeaderboardAroundPlayer", {{"StatisticName", "mmr_elo"}}, ticket);
    EXPECT_EQ(elo["Version"], 0);
    EXPECT_EQ(elo["NextReset"], "2024-05-06T00:00:00.000Z");
    EXPECT_GT(elo["Leaderboard"][0]["StatValue"].get<int>(), 1500);

    // Two hours lead to 01:00 on Monday, past midnight: the version goes from 0 to 1 and the next
    // reset moves one week on, from 6 to 13 May.
    Advance(2 * kHour);
    elo = Data("GetLeaderboardAroundPlayer", {{"StatisticName", "mmr_elo"}}, ticket);
    EXPECT_EQ(elo["Version"], 1);
    EXPECT_EQ(elo["NextReset"], "2024-05-13T00:00:00.000Z");
    EXPECT_EQ(elo["Leaderboard"][0]["StatValue"], 0) << "a new season starts without ratings";
    // The best score has no reset schedule, so the same jump in time leaves its version at 0, its
    // value at 700 and the reset field absent.
    auto best = Data("GetLeaderboardAroundPlayer", {{"StatisticName", "score_offline"}}, ticket);
    EXPECT_EQ(best["Version"], 0);
    EXPECT_EQ(best["Leaderboard"][0]["StatValue"], 700);
    EXPECT_FALSE(best.contains("NextReset"));
}

TEST_F(CoreFixture, AResetMissedWhileDownIsAppliedOnceAtStart) {
    // A restart needs a store on disk, because an in-memory one would be gone with its core. The
    // process id and test name keep the folder apart from those of other runs, and a leftover from
    // an earlier run is removed first.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quillet-core-" + std::to_string(::getpid()) + "-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string url = "sqlite:" + (folder / "backend.db").string();
    Open(url);
    const auto ticket = Login("player");
    Report(ticket, 100, 1, 2);
    // The core is gone before the clock moves, so it cannot apply a reset in between.
    core.reset();

    // From 5 May 23:00 the clock jumps to 20 May 23:00, past the Mondays of 6, 13 and 20 May. The
    // version still rises by one, not three, and the next reset is the first Monday still ahead,
    // 27 May.
    Advance(15 * kDay);  // three Mondays pass while the server is down
    Open(url);
    // The row is read straight from the store, before any player request, so the reset has to come
    // from opening the core.
    auto tx = core->store().Begin(TxMode::Read);
    auto row = tx->QueryOne("SELECT version, next_reset FROM statistics WHERE name = 'mmr_elo'");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Int(0), 1);
    EXPECT_EQ(FormatIso8601(row->Int(1)), "2024-05-27T00:00:00.000Z");
    // The transaction ends before the core that owns its store, and the core before the folder
    // with the database file is deleted.
    tx.reset();
    core.reset();
    std::filesystem::remove_all(folder);
}

TEST_F(CoreFixture, EqualValuesRankByWhoReachedThemFirst) {
    const auto a = Login("a"), b = Login("b"), c = Login("c");
    // The reports come in the order b, a, c with equal scores, so the expected ranking differs
    // from the order of the logins.
    for (const auto& ticket : {b, a, c}) Report(ticket, 100, 1, 1);
    Report(b, 40, 1, 1);   // lower than the best: nothing changes
    Report(a, 100, 1, 1);  // the same value again: still reached after b
    auto names = [&](const json& board) {
        std::vector<std::string> ids;
        for (const auto& row : board["Leaderboard"]) ids.push_back(row["PlayFabId"]);
        return ids;
    };
    // A ticket starts with the player id, which ends at the first dash.
    auto id = [&](const std::string& ticket) { return ticket.substr(0, ticket.find('-')); };
    auto top =
        Data("GetLeaderboard", {{"StatisticName", "score_offline"}, {"MaxResultsCount", 10}}, a);
    EXPECT_EQ(names(top), (std::vector<std::string>{id(b), id(a), id(c)}));

    // A higher value moves c to the top, while b and a keep their order because theirs did not
    // change.
    Report(c, 150, 1, 1);
    top = Data("GetLeaderboard", {{"StatisticName", "score_offline"}, {"MaxResultsCount", 10}}, a);
    EXPECT_EQ(names(top), (std::vector<std::string>{id(c), id(b), id(a)}));
    auto around = Data("GetLeaderboardAroundPlayer",
                       {{"StatisticName", "score_offline"}, {"MaxResultsCount", 1}}, a);
    // With room for one row the board around a player holds just that player. Positions count from
    // 0, so third place is 2.
    EXPECT_EQ(around["Leaderboard"][0]["Position"], 2);
}

TEST_F(CoreFixture, AdTicketsRechargeOneEveryFourHoursUpToFive) {
    const auto ticket = Login("player");
    const int start = Balance(ticket, "AD");
    // Each purchase costs one ticket, so as many purchases as the starting balance bring it to 0.
    // No time passes meanwhile, and the recharge still counts from the creation of the account.
    for (int i = 0; i < start; ++i)
        Data("PurchaseItem",
             {{"ItemId", "free_coin_bundle"}, {"VirtualCurrency", "AD"}, {"Price", 1}}, ticket);
    EXPECT_EQ(Balance(ticket, "AD"), 0);
    // One second short of four hours nothing has been added yet, and the inventory says that 1
    // second is left. The next step of one second brings exactly one ticket.
    Advance(4 * kHour - kSecond);
    EXPECT_EQ(Balance(ticket, "AD"), 0) << "counted from the account's creation";
    auto inventory = Data("GetUserInventory", json::object(), ticket);
    EXPECT_EQ(inventory["VirtualCurrencyRechargeTimes"]["AD"]["SecondsToRecharge"], 1);
    Advance(kSecond);
    EXPECT_EQ(Balance(ticket, "AD"), 1);
    // A hundred hours would be worth 25 tickets at one every four hours, so the balance of 5 shows
    // the limit.
    Advance(100 * kHour);
    const auto later = Login("player");  // the first ticket has expired meanwhile
    EXPECT_EQ(Balance(later, "AD"), 5);

    // Spending from the maximum starts a fresh four hours.
    Data("PurchaseItem", {{"ItemId", "free_coin_bundle"}, {"VirtualCurrency", "AD"}, {"Price", 1}},
         later);
    Advance(4 * kHour - kSecond);
    EXPECT_EQ(Balance(later, "AD"), 4);
    Advance(kSecond);
    EXPECT_EQ(Balance(later, "AD"), 5);
}

TEST_F(CoreFixture, BoxesGiveVisibleHeroesOrTheRanksCompensation) {
    const auto ticket = Login("player");
    AdminCommands admin(core->store(), [this] { return now->load(); });
    const auto me = ticket.substr(0, ticket.find('-'));
    // Four bundles at 10000 coins cost 40000, so the grant covers them and leaves coins over.
    ASSERT_EQ(admin.Grant(me, "CO", 50000).exitCode, 0);
    for (int i = 0; i < 4; ++i)
        Data("PurchaseItem",
             {{"ItemId", "bundle_box_012"}, {"VirtualCurrency", "CO"}, {"Price", 10000}}, ticket);

    // Compensation is looked up by rank, the same text that the opened hero carries as its item
    // class.
    const auto compensation = ShippedRewards()["boxes"]["duplicateCompensation"];
    // The player has this hero from the start, so drawing it even once counts as a duplicate.
    std::set<std::string> owned = {"hero_001_blackman"};
    std::set<std::string> seenRanks;
    for (int i = 0; i < 49; ++i) {  // 48 bought and the starting box
        // Taken before the box is opened, so the reward can also be checked as a difference in the
        // balance and not only as a number in the reply.
        const int coins = Balance(ticket, "CO");
        auto result = Function(ticket, "boxOpenNormal")["FunctionResult"];
        const std::string hero = result["ItemId"];
        const std::string rank = result["ItemClass"];
        seenRanks.insert(rank);
        EXPECT_NE(hero, "hero_009_phantom") << "a hidden hero never comes out of a box";
        EXPECT_EQ(result["is_already_possessing"], owned.count(hero) == 1) << hero;
        // A hero drawn for the first time brings no coins; a repeated one brings the amount for
        // its rank.
        const int expected = owned.count(hero) ? compensation[rank].get<int>() : 0;
        EXPECT_EQ(result["reward_coin"], expected);
        EXPECT_EQ(Balance(ticket, "CO"), coins + expected);
        // Added only after the checks, or each new hero would already look like a duplicate.
        owned.insert(hero);
    }
    EXPECT_GE(seenRanks.size(), 3u);
    // The 50th box does not exist. The call itself still succeeds with status 200, and the refusal
    // sits inside the reply in place of a function result.
    auto refused = Function(ticket, "boxOpenNormal");
    EXPECT_EQ(refused["Error"]["Error"], "NoBoxToOpen");
    EXPECT_FALSE(refused.contains("FunctionResult"));
    std::set<std::string> inventory;
    const auto held = Data("GetUserInventory", json::object(), ticket);
    for (const auto& item : held["Inventory"]) inventory.insert(item["ItemId"].get<std::string>());
    // Each hero that was drawn has to be in the inventory the server reports, so results are
    // stored and not merely announced.
    for (const auto& hero : owned) EXPECT_TRUE(inventory.count(hero)) << hero;
    EXPECT_FALSE(inventory.count("box_00_normal")) << "the last box is gone";
}

TEST_F(CoreFixture, AdminCommandsActOnTheLiveStore) {
    // The commands work on the store of the running core and read the same test clock, so their
    // effects can be checked through ordinary player calls without a restart.
    AdminCommands admin(core->store(), [this] { return now->load(); });
    ASSERT_EQ(admin.TitleDataSet("in_maintenance", "1").exitCode, 0);
    const auto a = Login("a"), b = Login("b");
    EXPECT_EQ(Data("GetTitleData", {{"Keys", {"in_maintenance"}}}, a)["Data"]["in_maintenance"],
              "1");

    Data("UpdateUserTitleDisplayName", {{"DisplayName", "Ann#1234"}}, a);
    auto shown = admin.PlayerShow("Ann#1234");
    ASSERT_EQ(shown.exitCode, 0) << shown.output.dump();
    EXPECT_EQ(shown.output["PlayFabId"], a.substr(0, a.find('-')));
    // A store from before names were made unique can hold one name twice.
    {
        // Written directly to the players table, past the rename call that would have given the
        // second player another tail.
        auto tx = core->store().Begin(TxMode::Write);
        tx->Exec("UPDATE players SET display_name = 'Ann#1234' WHERE id = ?",
                 {b.substr(0, b.find('-'))});
        ASSERT_TRUE(tx->Commit());
    }
    // A lookup by name fails when it fits two players, so a command cannot act on the wrong one.
    EXPECT_EQ(admin.PlayerShow("Ann#1234").exitCode, 1) << "two players carry that name";

    const int coins = Balance(a, "CO");
    // Takes one coin more than the player has. The command is refused as a whole, and the balance
    // stays as it was instead of going below zero.
    EXPECT_EQ(admin.Grant(a.substr(0, a.find('-')), "CO", -(coins + 1)).exitCode, 1);
    EXPECT_EQ(Balance(a, "CO"), coins);

    // A reset by hand starts a new version at once but leaves the schedule alone: the next reset
    // is still the coming Monday, 6 May.
    auto reset = admin.StatisticReset("mmr_elo");
    ASSERT_EQ(reset.exitCode, 0);
    EXPECT_EQ(reset.output["version"], 1);
    EXPECT_EQ(reset.output["nextReset"], "2024-05-06T00:00:00.000Z");
    EXPECT_EQ(admin.StatisticReset("no_such_statistic").exitCode, 1);
}

TEST_F(CoreFixture, DisplayNamesAreVisibleAndTheirTailsUnique) {
    const auto a = Login("a"), b = Login("b");
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        {"Ann#1234", true},
        {"Zo\u00eb Li#2001", true},
        {"\u674e\u5c0f\u9f8d#1234", true},
        {"Ann", true},                             // a name without a tail is a name like any other
        {"\u00a0\u00a0\u00a0#1234", false},        // only non-breaking spaces
        {"\u200b\u200b\u200b\u200b#1234", false},  // only zero-width spaces
        {"\u3164\u3164\u3164", false},             // only fillers
        {"Ann\u202e#1234", false},                 // turns the tail around
        {"\u2066Ann\u2069#1234", false},
        {" Ann#1234", false},
        {"Ann #1234", false},
        {"Ann\u00a0#1234", false},
        {"A\tnn#1234", false},
    };
    // The same player tries all names in turn. An accepted name replaces the one before, and a
    // refused one has to answer with status 400.
    for (const auto& c : cases) {
        const nlohmann::json body = {{"DisplayName", c.name}};
        const auto reply = Call("UpdateUserTitleDisplayName", body, b);
        EXPECT_EQ(reply.httpStatus, c.accepted ? 200 : 400) << c.name;
        if (c.accepted) {
            // An accepted name comes back unchanged, which shows that letters outside ASCII
            // survive and that no new tail is drawn without need.
            EXPECT_EQ(reply.body["data"]["DisplayName"], body["DisplayName"]) << c.name;
        }
    }

    // A second "Alice#1234" gets another tail, and says so; the first keeps hers.
    EXPECT_EQ(Data("UpdateUserTitleDisplayName", {{"DisplayName", "Alice#1234"}}, a)["DisplayName"],
              "Alice#1234");
    // The name is held by the other player, so the reply carries the name that was really given:
    // the same base with a different tail.
    const std::string other =
        Data("UpdateUserTitleDisplayName", {{"DisplayName", "Alice#1234"}}, b)["DisplayName"];
    ASSERT_EQ(DisplayNames::BaseOf(other).value_or(""), "Alice") << other;
    EXPECT_NE(other, "Alice#1234");
    EXPECT_EQ(Data("UpdateUserTitleDisplayName", {{"DisplayName", "Alice#1234"}}, a)["DisplayName"],
              "Alice#1234")
        << "setting the name one holds keeps it";
    // A name given up is free again.
    Data("UpdateUserTitleDisplayName", {{"DisplayName", "Bob#5555"}}, a);
    EXPECT_EQ(Data("UpdateUserTitleDisplayName", {{"DisplayName", "Alice#1234"}}, b)["DisplayName"],
              "Alice#1234");

    // Every tail taken: refused.
    {
        auto tx = core->store().Begin(TxMode::Write);
        // Fills the whole range of tails for one base directly in the table, in a single
        // transaction. Neither the tail asked for nor a replacement is then left, and the rename
        // ends with status 409.
        for (int tail = DisplayNames::kFirstTail; tail <= DisplayNames::kLastTail; ++tail)
            tx->Exec("INSERT INTO display_names (name, player_id) VALUES (?, 'someone')",
                     {"Full#" + std::to_string(tail)});
        ASSERT_TRUE(tx->Commit());
    }
    const auto full = Call("UpdateUserTitleDisplayName", {{"DisplayName", "Full#1234"}}, b);
    EXPECT_EQ(full.httpStatus, 409);
    EXPECT_EQ(full.body["error"], "NameNotAvailable");
    // This name is still held by the first player, so the second one must not receive it in this
    // form.
    const auto taken = Call("UpdateUserTitleDisplayName", {{"DisplayName", "Bob#5555"}}, b);
    EXPECT_NE(taken.body["data"]["DisplayName"], "Bob#5555");
    // The order matters: the second player takes the bare name first, so the same request by the
    // first player meets a name in use.
    EXPECT_EQ(Call("UpdateUserTitleDisplayName", {{"DisplayName", "Ann"}}, b).httpStatus, 200);
    EXPECT_EQ(Call("UpdateUserTitleDisplayName", {{"DisplayName", "Ann"}}, a).httpStatus, 409)
        << "a taken name without a tail has no other tail to draw";
}

TEST_F(CoreFixture, MigratingTwiceChangesNothingAndANewerStoreIsRefused) {
    // The fixture has already opened a core on this store, so this is a repeated run. An empty
    // result means there was no error.
    EXPECT_FALSE(Schema::Migrate(core->store()));
    {
        auto tx = core->store().Begin(TxMode::Write);
        // One above the latest known version stands for a store written by a newer server. The
        // change is committed and the transaction closed before the migration looks at it.
        tx->Exec("UPDATE schema_version SET version = ?", {int64_t{Schema::LatestVersion() + 1}});
        ASSERT_TRUE(tx->Commit());
    }
    auto error = Schema::Migrate(core->store());
    ASSERT_TRUE(error);
    // The message has to name the reason, so that whoever starts an old server on a newer store
    // can tell what is wrong.
    EXPECT_NE(error->message.find("newer"), std::string::npos);
}

}  // namespace
}  // namespace quillet::backendd::test
