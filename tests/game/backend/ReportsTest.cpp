/*
 * Tests what finished games, opened boxes, doubled rewards and weekly rewards do to an account.
 * Play reports a game and OpenBox opens a box; each waits until its call has settled and returns
 * the outcome together with the answer's data. Expected amounts are computed by Rules from the
 * reward table, so the tests follow a changed table as long as the conditions they assert about it
 * hold. Where it matters, the account's own view is compared with a refresh or a new sign-in, to
 * show that phone and backend agree.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "AccountWorld.h"
#include "BuildPaths.h"
#include "server/backend/RewardRules.h"

namespace quillet::test {
namespace {

// The shipped reward table: what the backend grants is its business, so the expectations come
// from the table and the server's own rules, never from numbers of this test.
const backendd::RewardRules& Rules() {
    // Parsed at the first call and shared afterwards. Parse gives either the rules or an error
    // text, and the text is thrown, so a broken table fails the test that asked for it instead of
    // producing wrong expectations.
    static const backendd::RewardRules rules = [] {
        std::ifstream file(std::string(QUILLET_CONTENT_DIR) + "/backend/rewards.json");
        auto parsed = backendd::RewardRules::Parse(nlohmann::json::parse(file));
        if (auto* error = std::get_if<std::string>(&parsed)) throw std::runtime_error(*error);
        return std::get<backendd::RewardRules>(parsed);
    }();
    return rules;
}
// The lookup throws if the table names no coins for new accounts, instead of silently counting
// from 0.
int StartCoins() {
    return Rules().newAccountCurrencies().at("CO");
}

// The data is filled in when the game was accepted, so check outcome.ok before reading it.
struct Report {
    Outcome outcome;
    GameCompleteResultData data;
};

// Reports one game the way the lobby does after a match; `start` first sends the game start.
Report Play(Device& d, int score, int rank, int players, int mode = 1, bool start = true) {
    // The start opens the session that a result needs. Callers pass false when they have already
    // sent the start themselves or when its absence is what they test.
    if (start) {
        Outcome started;
        d.account->ReportGameStart(started.Ok(), started.Fail());
        EXPECT_TRUE(d.Settle(started) && started.ok);
    }
    // The callbacks refer to this local object, so the call has to settle before the function
    // returns.
    Report report;
    d.account->ReportGameComplete(
        score, rank, players, 1500, mode,
        [&report](const GameCompleteResultData& data) {
            report.data = data;
            report.outcome.done = report.outcome.ok = true;
        },
        report.outcome.Fail());
    // Demands an answer but not a success: a refusal also settles the call, and the caller judges
    // outcome.ok.
    EXPECT_TRUE(d.Settle(report.outcome));
    return report;
}

// The compensation starts at -1, because 0 is a real answer: it is what a new hero pays.
struct Opened {
    Outcome outcome;
    HeroModel hero;
    bool isNew = false;
    int compensation = -1;
};

// Opens one box and waits for the answer. A refusal leaves ok false and the other fields as they
// started, which the test of an account without boxes relies on.
Opened OpenBox(Device& d) {
    Opened opened;
    d.account->BoxOpenNormal(
        [&opened](const HeroModel& hero, bool isNew, int compensation) {
            opened.hero = hero;
            opened.isNew = isNew;
            opened.compensation = compensation;
            opened.outcome.done = opened.outcome.ok = true;
        },
        opened.outcome.Fail());
    EXPECT_TRUE(d.Settle(opened.outcome));
    return opened;
}

TEST(Reports, MatchReportRaisesCoinsLevelRatingAndBestScore) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("winner"));
    ASSERT_EQ(phone->SignIn(), "");
    Outcome social;
    // The social login comes before the game because the test also checks the achievement that the
    // win unlocks.
    phone->social->LoginSocialService(social.Ok(), social.Fail());
    ServerNetworkManager& account = *phone->account;

    Report first = Play(*phone, 5000, 1, 8);
    ASSERT_TRUE(first.outcome.ok);
    EXPECT_EQ(phone->account->gameStartReports(), 1);
    EXPECT_TRUE(phone->Logged("ServerNetworkManager.ReportGameStart"));
    EXPECT_TRUE(phone->Logged("   >>>>>> game session opened"));
    // First of eight players; the last argument is true for a private room, as used further down.
    const int win = Rules().Coins(1, 8, false);
    EXPECT_EQ(first.data.rewardCoin, win);
    EXPECT_EQ(account.Account().coin, StartCoins() + win);
    EXPECT_EQ(account.Account().bestScore, 5000);
    EXPECT_GT(first.data.currentElo, 1500);
    EXPECT_EQ(account.Account().elo, first.data.currentElo);
    // This rank counts from 1, and the world's one player is first.
    EXPECT_EQ(first.data.rankByElo, 1);
    EXPECT_EQ(first.data.previousLevel, 1);
    EXPECT_EQ(phone->games->Progress(phone->social->result1AchievementId), 100.0);

    // A second win: the level the experience reaches, read back from the player's data.
    const int winExp = Rules().Experience(1, 8);
    // Experience adds up over games, so two wins reach the level for 2 * winExp. If a table made
    // that level 1, the test could not see a level change, and the assertion stops it there.
    const backendd::LevelProgress two = Rules().Level(2 * winExp, std::nullopt);
    ASSERT_GT(two.level, 1) << "two wins must level up for this test";
    Report second = Play(*phone, 3000, 1, 8);
    ASSERT_TRUE(second.outcome.ok);
    // Also demands that the first win alone did not leave level 1.
    EXPECT_EQ(second.data.previousLevel, 1);
    EXPECT_EQ(second.data.currentLevel, two.level);
    EXPECT_EQ(account.Account().level, two.level);
    EXPECT_EQ(account.Account().exp, 2 * second.data.rewardExp);
    // currentEXP is the progress that Level computes for the total, while the account's exp above
    // is the sum over both games.
    EXPECT_EQ(second.data.currentEXP, two.progress);
    EXPECT_EQ(account.Account().bestScore, 5000) << "a lower score leaves the best";

    // A private room pays half and leaves the rating alone.
    const int elo = account.Account().elo;
    const int coins = account.Account().coin;
    // Mode -1 marks the private room. Its score still counts as a best score, so 9000 replaces
    // 5000.
    Report friendly = Play(*phone, 9000, 1, 8, -1);
    ASSERT_TRUE(friendly.outcome.ok);
    EXPECT_EQ(friendly.data.rewardCoin, Rules().Coins(1, 8, true));
    EXPECT_LT(friendly.data.rewardCoin, win);
    EXPECT_EQ(account.Account().coin, coins + friendly.data.rewardCoin);
    EXPECT_EQ(account.Account().elo, elo);
    EXPECT_EQ(account.Account().bestScore, 9000);

    // What the backend keeps agrees: a new run reads the same values.
    auto rerun = world.NewDevice(Phone("winner"));
    ASSERT_EQ(rerun->SignIn(), "");
    EXPECT_EQ(rerun->account->Account().bestScore, 9000);
    EXPECT_EQ(rerun->account->Account().coin, account.Account().coin);
    // The private game counts towards experience like the two others, hence three times winExp.
    const int level = Rules().Level(3 * winExp, std::nullopt).level;
    EXPECT_EQ(account.Account().level, level);
    EXPECT_EQ(rerun->account->Account().level, level);
    EXPECT_EQ(rerun->account->Account().exp, account.Account().exp);
}

TEST(Reports, ReportWithoutAGameStartOrWithBadArgumentsIsRefused) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("cheater"));
    ASSERT_EQ(phone->SignIn(), "");
    // First of eight is a possible result, so the missing start is the one reason to refuse it.
    Report unstarted = Play(*phone, 7000, 1, 8, 1, /*start=*/false);
    EXPECT_FALSE(unstarted.outcome.ok);
    EXPECT_EQ(phone->account->Account().coin, StartCoins());
    EXPECT_EQ(phone->account->Account().bestScore, 0);

    // Play sends the start here, so the refusal has to come from the rank.
    Report impossible = Play(*phone, 100, 5, 4);  // fifth of four
    EXPECT_FALSE(impossible.outcome.ok);
    EXPECT_EQ(phone->account->Account().coin, StartCoins());
    // The coins checked so far are the phone's own copy. The refresh shows that the backend
    // granted nothing either.
    EXPECT_TRUE(phone->Refresh());
    EXPECT_EQ(phone->account->Account().coin, StartCoins());
}

TEST(Reports, GrantedReportStandsWhenTheRefreshAfterItFails) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("unlucky").Scripted());
    ASSERT_EQ(phone->SignIn(), "");
    Outcome started;
    phone->account->ReportGameStart(started.Ok(), started.Fail());
    ASSERT_TRUE(phone->Settle(started) && started.ok);

    // Set after the start was settled, so the failure hits the inventory read that follows the
    // granted result and not an earlier one.
    phone->scripted->FailNext("GetUserInventory");
    Report report = Play(*phone, 800, 2, 4, 1, /*start=*/false);
    ASSERT_TRUE(report.outcome.ok) << "the result was granted and must not be reported again";
    EXPECT_EQ(report.data.rewardCoin, Rules().Coins(2, 4, false));
    EXPECT_EQ(phone->account->Account().coin, StartCoins()) << "not refreshed yet";
    // The grant is stored on the backend, so the next refresh that works brings the coins the
    // phone missed.
    EXPECT_TRUE(phone->Refresh());
    EXPECT_EQ(phone->account->Account().coin, StartCoins() + report.data.rewardCoin);
    // Reporting it again would be refused: the game session is closed.
    EXPECT_FALSE(Play(*phone, 800, 2, 4, 1, /*start=*/false).outcome.ok);
}

TEST(Reports, BoxesGiveNewHeroesThenDuplicatesWithCoins) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("collector"));
    ASSERT_EQ(phone->SignIn(), "");
    Outcome social;
    phone->social->LoginSocialService(social.Ok(), social.Fail());
    ServerNetworkManager& account = *phone->account;
    world.admin().Grant(account.Account().playerId, "CO", 10000);
    ASSERT_TRUE(phone->Refresh());
    Outcome bought;
    account.PurchaseItem("bundle_box_012", bought.Ok(), bought.Fail());
    ASSERT_TRUE(phone->Settle(bought) && bought.ok);
    ASSERT_TRUE(phone->Refresh());
    // The twelve boxes of the bundle and the one from the start make 13, so four are left after
    // the nine openings below.
    ASSERT_EQ(account.Account().box, 13);

    // Eight heroes come out of boxes and one is owned from the start: nine boxes must repeat one.
    int newHeroes = 0, duplicates = 0;
    for (int i = 0; i < 9; ++i) {
        // Read anew in each round, because a duplicate in the round before has raised the coins.
        const int coins = account.Account().coin;
        const int boxes = account.Account().box;
        Opened opened = OpenBox(*phone);
        ASSERT_TRUE(opened.outcome.ok);
        EXPECT_EQ(account.Account().box, boxes - 1);
        EXPECT_TRUE(opened.hero.isPossessed) << opened.hero.heroID;
        EXPECT_FALSE(opened.hero.isHidden) << opened.hero.heroID;
        // A new hero pays nothing and a repeated one pays the amount for its rank. The account
        // shows either result without a Refresh here, because opening a box already refreshes it.
        if (opened.isNew) {
            ++newHeroes;
            EXPECT_EQ(opened.compensation, 0);
            EXPECT_TRUE(opened.hero.isNew) << "marked new by the refresh";
            EXPECT_EQ(account.Account().coin, coins);
        } else {
            ++duplicates;
            EXPECT_EQ(opened.compensation, Rules().Compensation(opened.hero.rank));
            EXPECT_EQ(account.Account().coin, coins + opened.compensation);
        }
    }
    EXPECT_GE(duplicates, 1);
    EXPECT_GE(newHeroes, 1);
    EXPECT_EQ(phone->games->Progress(phone->social->boxOpenAchievementId), 100.0);

    // No box left: refused by the backend, nothing changes.
    while (account.Account().box > 0) ASSERT_TRUE(OpenBox(*phone).outcome.ok);
    // Read once the boxes are gone, since duplicates among the last ones may have paid coins.
    const int coins = account.Account().coin;
    EXPECT_FALSE(OpenBox(*phone).outcome.ok);
    EXPECT_EQ(account.Account().coin, coins);
}

TEST(Reports, DoubleRewardIsGrantedOnce) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("doubler"));
    ASSERT_EQ(phone->SignIn(), "");
    Outcome none;
    // A value of 0 or more means a grant and none.done means a refusal. The wait below ends with
    // whichever comes first, so it does not hang on the expected one.
    int coins = -1;
    phone->account->ReceiveDoubleReward([&](int c) { coins = c; }, none.Fail());
    ASSERT_TRUE(phone->StepUntil([&] { return none.done || coins >= 0; }));
    EXPECT_TRUE(none.done) << "no game to double yet";

    Report report = Play(*phone, 100, 1, 4);
    ASSERT_TRUE(report.outcome.ok);
    const int before = phone->account->Account().coin;
    // Both rounds expect the same total. With a reward of r, the first raises the coins from
    // before to before + r, and the refused second must leave them there.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Outcome failed;
        // Reset, or the value from the first round would end the second wait before its answer
        // came.
        coins = -1;
        phone->account->ReceiveDoubleReward([&](int c) { coins = c; }, failed.Fail());
        ASSERT_TRUE(phone->StepUntil([&] { return failed.done || coins >= 0; }));
        if (attempt == 0) {
            EXPECT_EQ(coins, report.data.rewardCoin);
        } else {
            EXPECT_TRUE(failed.done) << "a second doubling is refused";
        }
        EXPECT_EQ(phone->account->Account().coin, before + report.data.rewardCoin);
    }
}

TEST(Reports, WeeklyRewardOncePerSeasonByLastSeasonsRating) {
    AccountWorld world;
    auto phone = world.NewDevice(Phone("ranked"));
    ASSERT_EQ(phone->SignIn(), "");
    ServerNetworkManager& account = *phone->account;

    struct Weekly {
        Outcome outcome;
        bool received = false;
        int boxes = -1, previousElo = -1;
    };
    auto ask = [&] {
        // Kept on the heap, because the callbacks hold its address and that must not change when
        // ask hands the result to its caller.
        auto w = std::make_unique<Weekly>();
        account.GetLastWeekReward(
            [w = w.get()](bool received, int boxes, int previousElo) {
                w->received = received;
                w->boxes = boxes;
                w->previousElo = previousElo;
                w->outcome.done = w->outcome.ok = true;
            },
            w->outcome.Fail());
        EXPECT_TRUE(phone->Settle(w->outcome));
        return w;
    };

    // In the first week there is no past season to reward. The call still succeeds, but it reports
    // nothing received and the starting box stays alone.
    auto early = ask();
    ASSERT_TRUE(early->outcome.ok);
    EXPECT_FALSE(early->received);
    EXPECT_EQ(early->boxes, 0);
    EXPECT_EQ(account.Account().box, 1);

    ASSERT_TRUE(Play(*phone, 100, 1, 8).outcome.ok);
    // Kept now, because after the change of season the account shows the initial rating again, and
    // the reward depends on this one.
    const int seasonElo = account.Account().elo;
    ASSERT_GT(seasonElo, Rules().initialElo());
    const int seasonBoxes = Rules().WeeklyBoxes(seasonElo);
    // If the table gave no boxes for this rating, the checks below could not tell a reward from
    // none.
    ASSERT_GT(seasonBoxes, 0);

    // A week later the session has expired: the first call finds out, the next sign-in is a
    // real one.
    world.AdvanceClock(std::chrono::hours(24 * 7));
    EXPECT_FALSE(phone->Refresh());
    EXPECT_FALSE(account.IsLoggedIn());
    ASSERT_EQ(phone->SignIn(), "");
    // Still nine: signing in again must replace the hero list and not add to it.
    EXPECT_EQ(phone->account->Account().heroList.size(), 9u);

    ASSERT_TRUE(phone->Do([&](Outcome& o) { account.GetLeaderboardElo(o.Ok(), o.Fail()); }));
    // The week from the world's Wednesday start crosses one Monday, 13 January. The version
    // therefore goes from 0 to 1, and the next change falls on 20 January.
    EXPECT_EQ(account.Account().eloVersion, 1);
    EXPECT_EQ(account.Account().elo, Rules().initialElo())
        << "a new season starts without a rating";
    EXPECT_EQ(account.Account().eloRefreshTime,
              std::chrono::sys_days(std::chrono::year{2025} / 1 / 20));

    auto weekly = ask();
    ASSERT_TRUE(weekly->outcome.ok);
    EXPECT_TRUE(weekly->received);
    EXPECT_EQ(weekly->boxes, seasonBoxes);
    EXPECT_EQ(weekly->previousElo, seasonElo);
    EXPECT_EQ(account.Account().box, 1 + seasonBoxes);
    ASSERT_TRUE(phone->Refresh());
    EXPECT_EQ(account.Account().box, 1 + seasonBoxes) << "the backend gave what the account shows";

    // A repeated claim fails outright, unlike the early one, which succeeded with nothing
    // received.
    EXPECT_FALSE(ask()->outcome.ok) << "once per season";
    EXPECT_EQ(account.Account().box, 1 + seasonBoxes);
}

TEST(Reports, OnlyDesktopBuildsNameATestingRevision) {
    // sent is the revision expected in the requests; empty means that they name none.
    struct Case {
        Platform platform;
        int revision;
        std::optional<int> sent;
    };
    // On the desktop, 3 is sent as it is and -1 counts as no choice. The two phone platforms leave
    // out even a revision that is set.
    const Case cases[] = {{Platform::Desktop, 3, 3},
                          {Platform::Desktop, -1, std::nullopt},
                          {Platform::Android, 3, std::nullopt},
                          {Platform::IOS, 3, std::nullopt}};
    AccountWorld world;
    // Numbers the device names, so that each case gets its own account in the shared world.
    int n = 0;
    for (const auto& c : cases) {
        auto phone =
            world.NewDevice(Phone("tester-" + std::to_string(n++)).On(c.platform).Scripted());
        ASSERT_EQ(phone->SignIn(), "");
        phone->account->testingCloudScriptRevision = c.revision;
        ASSERT_TRUE(Play(*phone, 10, 1, 2).outcome.ok);
        phone->account->GetLastWeekReward({}, {});
        // The weekly call has no callbacks and so no outcome to settle; one step takes the place
        // of waiting.
        phone->machine->Step(1.0 / 30.0);
        const auto& sent = phone->scripted->cloudScripts;
        // Play makes two of the calls and the weekly reward is the third, so signing in must add
        // none to this list.
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].functionName, "gameStart");
        EXPECT_EQ(sent[0].specificRevision, c.sent);
        EXPECT_EQ(sent[1].functionName, "gameComplete");
        EXPECT_EQ(sent[1].specificRevision, c.sent);
        EXPECT_EQ(sent[2].functionName, "receiveWeeklyReward");
        EXPECT_EQ(sent[2].specificRevision, std::nullopt) << "the weekly reward always runs live";
        EXPECT_TRUE(sent[2].functionParameter.is_null());
    }
}

}  // namespace
}  // namespace quillet::test
