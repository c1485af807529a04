// The in-process backend: the server core behind the client interface, answering through the
// callback queue exactly like the HTTP client.
#include <gtest/gtest.h>

#include "ClientTestSupport.h"

namespace quillet::backend::test {
namespace {

// One server core on a fake clock, with one client already connected but not signed in. Tests that
// need a second player call server->Connect with the same queue, so one Drain delivers the replies
// of every client in the order they were queued.
class InProcessBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = MakeServer(clock);
        ASSERT_TRUE(server);
        client = server->Connect(queue);
    }

    // Arguments default to an empty JSON object, because a default-constructed nlohmann::json
    // would be null.
    CloudScriptRequest Function(const std::string& name,
                                nlohmann::json args = nlohmann::json::object()) {
        return {name, std::move(args), true, std::nullopt};
    }

    // Members are destroyed from the bottom up: the client goes before the server that made it,
    // and both go before the queue and clock they were given. Keep this order when adding members.
    FakeClock clock;
    CallbackQueue queue;
    std::unique_ptr<backendd::InProcessServer> server;
    std::unique_ptr<BackendClient> client;
};

TEST_F(InProcessBackendTest, AnswersOnlyWhenTheQueueIsDrained) {
    Outcome<LoginResult> login;
    client->LoginWithCustomId({"player-a", true, {}}, login.Success(), login.Failure());
    // The core runs in this process and could answer at once, yet the reply must wait in the queue
    // as it would over HTTP. The signed-in state changes with the delivery, not with the call.
    EXPECT_FALSE(login.done);
    EXPECT_FALSE(client->IsSignedIn());
    EXPECT_EQ(queue.Pending(), 1u);

    queue.Drain();
    ASSERT_TRUE(login.result);
    EXPECT_TRUE(client->IsSignedIn());
    EXPECT_EQ(client->PlayerId(), login.result->playerId);
    EXPECT_TRUE(login.result->newlyCreated);
    EXPECT_FALSE(login.result->displayName) << "a new account has no display name yet";
}

TEST_F(InProcessBackendTest, CallsBeforeSignInFailThroughTheQueue) {
    Outcome<InventoryResult> inventory;
    client->GetUserInventory({}, inventory.Success(), inventory.Failure());
    // An error known before any work is done takes the same road: the failure callback must not
    // run inside the call that caused it.
    EXPECT_FALSE(inventory.done);
    queue.Drain();
    ASSERT_TRUE(inventory.error);
    EXPECT_EQ(inventory.error->kind, ErrorKind::NotAuthenticated);
}

TEST_F(InProcessBackendTest, ACloudFunctionRefusalIsAFailureWithTheFunctionsErrorName) {
    SignIn(*client, queue, "player-a");
    Outcome<CloudScriptResult> report;
    // No gameStart came before this report, so the function refuses it. The refusal arrives
    // through the failure callback, with the function's own error name next to the general kind.
    client->ExecuteCloudScript(Function("gameComplete", {{"fightResultScore", 10},
                                                         {"fightResultRank", 1},
                                                         {"fightResultPlayerCount", 2},
                                                         {"fightResultEnemyElo", 1500},
                                                         {"fightResultMode", 1}}),
                               report.Success(), report.Failure());
    queue.Drain();
    ASSERT_TRUE(report.error);
    EXPECT_EQ(report.error->kind, ErrorKind::CloudScriptRefused);
    EXPECT_EQ(report.error->name, refusal::kNoOpenGameSession);
}

TEST_F(InProcessBackendTest, ReplyCallbacksOfADestroyedClientAreDropped) {
    SignIn(*client, queue, "player-a");
    bool called = false;
    client->GetUserInventory(
        {}, [&](const InventoryResult&) { called = true; },
        [&](const BackendError&) { called = true; });
    // The reply is still undelivered at this point. Draining afterwards must run neither callback,
    // since in real use they may point into objects that went away with the client.
    client.reset();
    queue.Drain();
    EXPECT_FALSE(called);
}

TEST_F(InProcessBackendTest, AnExpiredTicketSignsTheClientOut) {
    SignIn(*client, queue, "player-a");
    // One day is 24 * 3600 * 1000 = 86,400,000 ms, and the extra 1 puts the clock just past it.
    // Nothing really waits, as the server reads the fake clock.
    clock.Advance(24LL * 3600 * 1000 + 1);
    Outcome<InventoryResult> inventory;
    client->GetUserInventory({}, inventory.Success(), inventory.Failure());
    queue.Drain();
    ASSERT_TRUE(inventory.error);
    EXPECT_EQ(inventory.error->kind, ErrorKind::NotAuthenticated);
    EXPECT_FALSE(client->IsSignedIn()) << "the next Login must really sign in again";
    // Only the ticket ran out: the same id leads back to the existing account, so newlyCreated is
    // false.
    EXPECT_FALSE(SignIn(*client, queue, "player-a").newlyCreated);
    EXPECT_TRUE(client->IsSignedIn());
}

TEST_F(InProcessBackendTest, LinkingAnIdOfAnotherAccountFailsAndTheGuestStaysAsItWas) {
    const auto social = SignIn(*client, queue, "social-user");
    // A second client keeps its own session, so the guest and the social account are signed in
    // side by side on one server.
    auto guestClient = server->Connect(queue);
    Outcome<LoginResult> guest;
    guestClient->LoginWithAndroidDeviceId({"device-1", "Pixel", "Android 14", true, {}},
                                          guest.Success(), guest.Failure());
    queue.Drain();
    ASSERT_TRUE(guest.result);

    Outcome<EmptyResult> link;
    guestClient->LinkCustomId({"social-user", false}, link.Success(), link.Failure());
    queue.Drain();
    ASSERT_TRUE(link.error);
    EXPECT_EQ(link.error->kind, ErrorKind::LinkedIdentifierAlreadyClaimed);
    EXPECT_EQ(link.error->errorCode, 1184);

    // Signing in by device once more shows that the failed link neither moved the device to the
    // other account nor made a new one. The last check does the same for the custom id.
    Outcome<LoginResult> again;
    guestClient->LoginWithAndroidDeviceId({"device-1", "Pixel", "Android 14", true, {}},
                                          again.Success(), again.Failure());
    queue.Drain();
    ASSERT_TRUE(again.result);
    EXPECT_EQ(again.result->playerId, guest.result->playerId);
    EXPECT_FALSE(again.result->newlyCreated);
    EXPECT_EQ(SignIn(*client, queue, "social-user").playerId, social.playerId);
}

TEST_F(InProcessBackendTest, AroundPlayerAlwaysAnswersTheCallersOwnRow) {
    const auto me = SignIn(*client, queue, "player-a");
    // The player has no entry in either statistic, and just one row is asked for, so that row has
    // to be the caller's own, made up with the value 0.
    for (const char* statistic : {"mmr_elo", "score_offline"}) {
        Outcome<LeaderboardResult> around;
        client->GetLeaderboardAroundPlayer({statistic, 1}, around.Success(), around.Failure());
        queue.Drain();
        ASSERT_TRUE(around.result) << statistic;
        ASSERT_EQ(around.result->leaderboard.size(), 1u) << statistic;
        EXPECT_EQ(around.result->leaderboard[0].playFabId, me.playerId);
        EXPECT_EQ(around.result->leaderboard[0].statValue, 0) << "no entry yet reads as 0";
        // Of these two statistics only mmr_elo is reset on a schedule, so the reset time must be
        // missing for score_offline.
        EXPECT_EQ(around.result->nextReset.has_value(), std::string(statistic) == "mmr_elo");
    }
}

TEST_F(InProcessBackendTest, TheTopListKeepsPlayersWithEqualNamesAndOnlyTheRowsThereAre) {
    std::vector<std::string> ids;
    // Deliberately unsorted: a list in order of arrival would read 300, 100, 200 and fail the
    // comparison with 300, 200, 100 below.
    for (int score : {300, 100, 200}) {
        auto c = server->Connect(queue);
        ids.push_back(SignIn(*c, queue, "player-" + std::to_string(score)).playerId);
        Outcome<DisplayNameResult> name;
        // All three players take the same name, so a list that told rows apart by name would lose
        // two of them.
        c->UpdateUserTitleDisplayName({"Twin#1234"}, name.Success(), name.Failure());
        Outcome<CloudScriptResult> start, report;
        // gameStart has to be queued before gameComplete, which is refused without an open
        // session. One drain then answers the name change and both functions in that order.
        c->ExecuteCloudScript(Function("gameStart"), start.Success(), start.Failure());
        c->ExecuteCloudScript(Function("gameComplete", {{"fightResultScore", score},
                                                        {"fightResultRank", 1},
                                                        {"fightResultPlayerCount", 1},
                                                        {"fightResultEnemyElo", 1500},
                                                        {"fightResultMode", 1}}),
                              report.Success(), report.Failure());
        queue.Drain();
        ASSERT_TRUE(report.result) << (report.error ? report.error->name : "");
    }
    Outcome<LeaderboardResult> top;
    // Both callbacks may be null when the answer does not matter. The viewer never reports a
    // score, so it must not show up as a fourth row.
    client->LoginWithCustomId({"viewer", true, {}}, nullptr, nullptr);
    queue.Drain();
    // Asks for up to 20 rows from position 0, while only three players have a score. The answer
    // must hold 3 rows and no padding.
    client->GetLeaderboard({"score_offline", 0, 20}, top.Success(), top.Failure());
    queue.Drain();
    ASSERT_TRUE(top.result);
    ASSERT_EQ(top.result->leaderboard.size(), 3u);
    const std::vector<int> values = {top.result->leaderboard[0].statValue,
                                     top.result->leaderboard[1].statValue,
                                     top.result->leaderboard[2].statValue};
    EXPECT_EQ(values, (std::vector<int>{300, 200, 100}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(top.result->leaderboard[i].displayName, "Twin#1234");
        EXPECT_EQ(top.result->leaderboard[i].position, i);
    }
}

TEST_F(InProcessBackendTest, AMatchReportAnswersEveryResultField) {
    SignIn(*client, queue, "player-a");
    Outcome<CloudScriptResult> start, report;
    client->ExecuteCloudScript(Function("gameStart"), start.Success(), start.Failure());
    client->ExecuteCloudScript(Function("gameComplete", {{"fightResultScore", 500},
                                                         {"fightResultRank", 2},
                                                         {"fightResultPlayerCount", 4},
                                                         {"fightResultEnemyElo", 1500},
                                                         {"fightResultMode", 1}}),
                               report.Success(), report.Failure());
    queue.Drain();
    ASSERT_TRUE(report.result);
    // Only the presence of each key is checked, not its value. reward_coin and rewardCoin are two
    // separate keys, and both have to be there.
    for (const char* field :
         {"reward_coin", "previousLevel", "currentLevel", "reachedMaxLevel", "requiredEXP",
          "currentEXP", "rewardCoin", "rewardExp", "currentElo", "rankByElo"})
        EXPECT_TRUE(report.result->functionResult.contains(field)) << field;
    EXPECT_FALSE(report.result->logs.empty());
}

TEST_F(InProcessBackendTest, ARefusedPurchaseLeavesTheBalancesAsTheyWere) {
    SignIn(*client, queue, "player-a");
    Outcome<InventoryResult> before, after;
    Outcome<PurchaseResult> purchase;
    client->GetUserInventory({}, before.Success(), before.Failure());
    // Offers 2 where the server wants another price. The call is queued between two inventory
    // reads, so comparing them shows whether the refused purchase took or gave anything.
    client->PurchaseItem({"free_coin_bundle", "AD", 2}, purchase.Success(), purchase.Failure());
    client->GetUserInventory({}, after.Success(), after.Failure());
    queue.Drain();
    ASSERT_TRUE(purchase.error);
    EXPECT_EQ(purchase.error->kind, ErrorKind::WrongPrice);
    // Both must have arrived before they are dereferenced in the comparison.
    ASSERT_TRUE(before.result && after.result);
    EXPECT_EQ(before.result->virtualCurrency, after.result->virtualCurrency);
}

TEST_F(InProcessBackendTest, NewsContentIsAFileAddressWithoutAnHttpFront) {
    SignIn(*client, queue, "player-a");
    Outcome<ContentUrlResult> url;
    client->GetContentDownloadUrl({"news.png"}, url.Success(), url.Failure());
    queue.Drain();
    ASSERT_TRUE(url.result);
    ASSERT_TRUE(url.result->url.starts_with("file://"));
    EXPECT_TRUE(std::filesystem::is_regular_file(url.result->url.substr(7)));
}

}  // namespace
}  // namespace quillet::backend::test
