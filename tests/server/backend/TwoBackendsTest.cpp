// Two quillet-backendd processes on one PostgreSQL database, as behind a load balancer: every
// rule that moves value holds when the racing requests are split across both processes.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <pqxx/pqxx>

#include "ServerFixture.h"

namespace quillet::backendd::test {
namespace {

using nlohmann::json;

// Runs a second backend process on the fixture's own store, so that the two share nothing but the
// database. Race sends its requests to both, and Verdict turns each reply into a word to count.
// The tests compare the whole map of counts, then read balances and boxes back, so a request that
// was answered rightly but booked wrongly still shows.
class TwoBackends : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // A skip or a failed ASSERT in the base set-up returns from that function alone, so it is
        // asked about here before its storeUrl is used.
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        // The rate and connection options are given as 0 because a race sends up to a hundred
        // requests from one address, and a refusal by such a limit would add a verdict that the
        // exact counts do not allow.
        ASSERT_TRUE(other.Start({"--store", storeUrl, "--login-rate", "0", "--call-rate", "0",
                                 "--log-level", "warning", "--connections-per-address", "0"},
                                error))
            << error;
    }
    void TearDown() override {
        // The process may not be running: a skipped set-up returns before starting it, and one
        // test stops it itself.
        if (other.running()) other.Stop(SIGTERM);
        ServerFixture::TearDown();
    }

    /// What a reply came to: "ok", a refused function's name, or the error of the envelope.
    static std::string Verdict(const ApiReply& reply) {
        // A failure without an error name is counted under its whole body, so an unexpected reply
        // can be read in the failed comparison.
        if (reply.status != 200) return reply.error().empty() ? reply.body.dump() : reply.error();
        const auto& data = reply.data();
        // A function that refuses still answers with status 200, and its error sits inside the
        // data. Taking the status alone would count the refusal as a success.
        if (data.contains("Error")) return data["Error"]["Error"].get<std::string>();
        // A function may also finish without an error and hand out nothing. That gets a verdict of
        // its own, or it would raise the number of "ok".
        if (data.contains("FunctionResult") && data["FunctionResult"].contains("did_receive") &&
            !data["FunctionResult"]["did_receive"].get<bool>())
            return "nothing received";
        return "ok";
    }

    /// Runs `attempts` requests released at once, alternately on the two servers; counts the
    /// verdicts.
    std::map<std::string, int> Race(int attempts,
                                    const std::function<ApiReply(ApiClient&, int)>& call) {
        std::map<std::string, int> verdicts;
        std::mutex mutex;
        // The two atomics form a starting gate: racers report in `ready` and spin on `go`, so that
        // starting the threads does not spread the requests out in time.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> racers;
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because the threads are joined before this function
        // returns.
        for (int i = 0; i < attempts; ++i)
            racers.emplace_back([&, i] {
                // Even racers use the fixture's server and odd ones the other: 100 attempts make
                // 50 on each. The client is built before reporting ready, so its construction is
                // not part of the race.
                ApiClient client(i % 2 == 0 ? server.port() : other.port());
                ++ready;
                while (!go) std::this_thread::yield();
                // The request runs outside the lock. Under the mutex the calls would go one after
                // the other and nothing would race.
                const std::string verdict = Verdict(call(client, i));
                std::lock_guard lock(mutex);
                ++verdicts[verdict];
            });
        while (ready < attempts) std::this_thread::yield();
        go = true;
        for (auto& t : racers) t.join();
        // The joins have ended every writer, so the map is read without the mutex.
        return verdicts;
    }

    // The caller picks the process by the client it passes. The raw reply is returned, so a
    // refusal can be counted by Verdict and does not end the test here.
    static ApiReply CallFunction(ApiClient& client, const Player& p, const std::string& name,
                                 const json& args = json::object()) {
        return client.Call("ExecuteCloudScript",
                           {{"FunctionName", name}, {"FunctionParameter", args}}, p.ticket);
    }

    // The grant takes a difference: with 300 coins and a target of 7000 it grants 6700, and a
    // balance above the target gives a negative amount. A failed ASSERT leaves this function but
    // not the test that called it.
    void SetCoins(const Player& p, int coins) {
        ASSERT_EQ(AdminCommand({"grant", p.id, "CO", std::to_string(coins - Coins(p))}).exitCode,
                  0);
        ASSERT_EQ(Coins(p), coins);
    }

    BackendProcess other;
};

// The price divides the balances the tests set: 7 * 1000 coins pay for seven boxes and leave
// nothing.
const json kBoxPurchase = {
    {"ItemId", "bundle_box_001"}, {"VirtualCurrency", "CO"}, {"Price", 1000}};

TEST_P(TwoBackends, OfAHundredPurchasesWithFundsForSevenExactlySevenSucceed) {
    const auto me = SignUp("buyer");
    SetCoins(me, 7 * 1000);
    // The boxes are compared with this count because the account may hold some before the first
    // purchase.
    const int boxes = Boxes(me);
    const auto verdicts = Race(100, [&](ApiClient& client, int) {
        return client.Call("PurchaseItem", kBoxPurchase, me.ticket);
    });
    // Comparing the whole map also fails on a third verdict, such as a database conflict that
    // reached the player. 7000 coins at 1000 each give 7 successes, and 100 - 7 = 93 refusals.
    EXPECT_EQ((std::map<std::string, int>{{"ok", 7}, {"InsufficientFunds", 93}}), verdicts);
    EXPECT_EQ(Coins(me), 0);
    EXPECT_EQ(Boxes(me), boxes + 7);
}

TEST_P(TwoBackends, BoxesGameSessionsAndRewardsAreEachTakenOnceAcrossBothServers) {
    const auto me = SignUp("player");
    // Five boxes of the player's own, then twenty openings race for them.
    SetCoins(me, 5 * 1000);
    for (int i = 0; i < 5; ++i) Data("PurchaseItem", kBoxPurchase, me.ticket);
    // The boxes are counted again, as there may be more than the five bought. The race makes 20
    // attempts above that count: with 5 boxes, 25 attempts give 5 "ok" and 20 refusals.
    const int boxes = Boxes(me);
    ASSERT_GE(boxes, 5);
    auto opened = Race(boxes + 20, [&](ApiClient& client, int) {
        return CallFunction(client, me, "boxOpenNormal");
    });
    EXPECT_EQ((std::map<std::string, int>{{"ok", boxes}, {"NoBoxToOpen", 20}}), opened);
    EXPECT_EQ(Boxes(me), 0);

    // One game started: one report of it counts, and its reward doubles once.
    Function(me, "gameStart");
    // The balance is read after the game starts and before its reports, so the difference below is
    // the reward of the one report that counted.
    const int coins = Coins(me);
    auto reports = Race(20, [&](ApiClient& client, int) {
        return CallFunction(client, me, "gameComplete", Match(400, 1, 8));
    });
    EXPECT_EQ((std::map<std::string, int>{{"ok", 1}, {"NoOpenGameSession", 19}}), reports);
    const int reward = Coins(me) - coins;
    // With a reward of 0 the doubling check below would hold whether it was paid once, twice or
    // not at all.
    EXPECT_GT(reward, 0);
    auto doubled = Race(20, [&](ApiClient& client, int) {
        return CallFunction(client, me, "receiveDoubleReward");
    });
    EXPECT_EQ((std::map<std::string, int>{{"ok", 1}, {"NoRewardAvailable", 19}}), doubled);
    // Doubling pays the same reward once more: a reward of 30 leaves the player 60 above the
    // starting balance.
    EXPECT_EQ(Coins(me), coins + 2 * reward);

    // The season ends; its weekly reward is received once.
    ASSERT_EQ(AdminCommand({"statistic", "reset", "mmr_elo"}).exitCode, 0);
    // The count is taken after the reset, so the increase seen below comes from receiving the
    // reward and not from ending the season.
    const int before = Boxes(me);
    auto weekly = Race(20, [&](ApiClient& client, int) {
        return CallFunction(client, me, "receiveWeeklyReward");
    });
    EXPECT_EQ((std::map<std::string, int>{{"ok", 1}, {"RewardAlreadyReceived", 19}}), weekly);
    EXPECT_GT(Boxes(me), before);
}

TEST_P(TwoBackends, ACouponIsRedeemedNoMoreThanItsUsesAndOncePerPlayer) {
    ASSERT_EQ(
        AdminCommand({"coupon", "add", "THREE-USES-ONLY", "--coins", "10", "--uses", "3"}).exitCode,
        0);
    ASSERT_EQ(AdminCommand({"coupon", "add", "EVERYONE-ONCE-1", "--coins", "10"}).exitCode, 0);
    std::vector<Player> players;
    for (int i = 0; i < 10; ++i) players.push_back(SignUp("redeemer" + std::to_string(i)));

    // Racer i redeems as player i. Since no player tries twice, the 7 refusals can come from
    // nothing but the limit of 3 uses.
    auto limited = Race(10, [&](ApiClient& client, int i) {
        return client.Call("RedeemCoupon", {{"CouponCode", "THREE-USES-ONLY"}}, players[i].ticket);
    });
    EXPECT_EQ((std::map<std::string, int>{{"ok", 3}, {"CouponCodeExhausted", 7}}), limited);

    // This player may or may not have been among the three winners above, so the balance is read
    // here and not assumed.
    const int coins = Coins(players[0]);
    // Now the same player tries 20 times, on a coupon added without a number of uses, so the
    // refusals are about the player.
    auto once = Race(20, [&](ApiClient& client, int) {
        return client.Call("RedeemCoupon", {{"CouponCode", "EVERYONE-ONCE-1"}}, players[0].ticket);
    });
    EXPECT_EQ((std::map<std::string, int>{{"ok", 1}, {"CouponAlreadyRedeemed", 19}}), once);
    EXPECT_EQ(Coins(players[0]), coins + 10);
}

TEST_P(TwoBackends, EqualRatingsRankByWhoReachedThemFirstWhicheverServerTookThem) {
    // Equal scores reported one after the other, alternately on the two servers: the order
    // they were reached in is the order of the ranking.
    std::vector<Player> players;
    for (int i = 0; i < 6; ++i) players.push_back(SignUp("tied" + std::to_string(i)));
    ApiClient second(other.port());
    for (size_t i = 0; i < players.size(); ++i) {
        ApiClient& client = i % 2 == 0 ? *api : second;
        ASSERT_EQ(Verdict(CallFunction(client, players[i], "gameStart")), "ok");
        // The same match for each player gives equal results, so the rank in the reply can differ
        // by order of arrival alone. The third player, at index 2, must be told rank 3.
        const auto reply = CallFunction(client, players[i], "gameComplete", Match(700, 1, 8));
        ASSERT_EQ(Verdict(reply), "ok");
        // Everyone before reached the same rating first.
        EXPECT_EQ(reply.data()["FunctionResult"]["rankByElo"], static_cast<int>(i) + 1);
    }
    auto board =
        Data("GetLeaderboard",
             {{"StatisticName", "score_offline"}, {"StartPosition", 0}, {"MaxResultsCount", 10}},
             players[0].ticket)["Leaderboard"];
    // The size is asserted first because the loop indexes the board by player, and a stranger on
    // it would shift the positions.
    ASSERT_EQ(board.size(), players.size());
    for (size_t i = 0; i < players.size(); ++i)
        EXPECT_EQ(board[i]["PlayFabId"], players[i].id) << "position " << i;
}

TEST_P(TwoBackends, TheReachOrderGoesOnFromTheCounterOfAnOlderSchema) {
    // A database as the schema before the sequence left it: the counter row at 41.
    server.Stop(SIGTERM);
    // Both processes must be down before the schema changes under them, and the upgrade is then
    // left to the one server started below.
    other.Stop(SIGTERM);
    {
        // The block closes this connection before the server starts on the database.
        pqxx::connection connection(storeUrl);
        pqxx::work work(connection);
        work.exec("DROP SEQUENCE reach_sequence");
        work.exec("UPDATE schema_version SET version = 2");
        work.exec("UPDATE counters SET value = 41 WHERE name = 'reach'");
        work.commit();
    }
    StartServer();
    const auto me = SignUp("late");
    Function(me, "gameStart");
    Function(me, "gameComplete", Match(100, 1, 8));
    pqxx::connection connection(storeUrl);
    pqxx::work work(connection);
    // The one match writes two statistic rows. With the counter at 41 they take 42 and 43; a
    // sequence starting afresh would give small numbers and rank newcomers before older equal
    // scores.
    const auto rows = work.exec("SELECT reached_seq FROM statistic_values WHERE player_id = " +
                                work.quote(me.id) + " ORDER BY reached_seq");
    ASSERT_EQ(rows.size(), 2u) << "the rating and the best score";
    EXPECT_EQ(rows[0][0].as<long long>(), 42);
    EXPECT_EQ(rows[1][0].as<long long>(), 43);
}

// The suite runs on PostgreSQL alone: it needs a store that two processes can share, and one test
// opens it directly with pqxx.
INSTANTIATE_TEST_SUITE_P(Stores, TwoBackends, ::testing::Values(StoreKind::PostgreSQL), StoreName);

}  // namespace
}  // namespace quillet::backendd::test
