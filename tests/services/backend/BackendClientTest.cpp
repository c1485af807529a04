// The backend client against the server core, once in this process and once over the HTTP
// front on a loopback port: both must answer alike, through the callback queue.
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "server/backend/HttpServer.h"
#include "services/backend/HttpBackend.h"

namespace quillet::backend::test {
namespace {

// Value parameter of the suite. SetUp starts an HTTP server only for Http, and Connect picks the
// matching kind of client, so each test body runs once per link without knowing which one it has.
enum class Link { InProcess, Http };

// Fixture with one server, one callback queue and one count of open calls, shared by every client
// that Connect makes. A test issues calls, then uses Settle to run the answers on its own thread,
// and only then looks at its Outcome objects.
class BackendClientTest : public ::testing::TestWithParam<Link> {
protected:
    void SetUp() override {
        server = MakeServer(clock);
        ASSERT_TRUE(server);
        if (GetParam() == Link::Http) {
            backendd::HttpConfig config;
            // Port 0 lets the system pick a free port, so test runs side by side do not collide.
            // Url() asks the server for the chosen port afterwards.
            config.port = 0;
            config.callsPerSecond = 0;
            config.loginsPerMinute = 0;
            config.threads = 4;
            http = std::make_unique<backendd::HttpServer>(server->core(), config, server->log());
            // Bind comes before the thread starts, so the port is known by the time Connect builds
            // its URL. A true result means failure and ends SetUp here, with no thread started,
            // which is why TearDown checks joinable().
            ASSERT_FALSE(http->Bind());
            // Serve occupies its thread until Stop is called, so it cannot run on the test's
            // thread, which has to drain the queue.
            serving = std::thread([this] { http->Serve(); });
        }
        client_ = Connect();
    }
    void TearDown() override {
        // The client goes first, while its server still exists. Then Stop ends Serve and the join
        // waits for it; destroying a std::thread that is still joinable would terminate the
        // process.
        client_.reset();
        if (http) http->Stop();
        if (serving.joinable()) serving.join();
    }

    // May be called several times in a test. Each client has its own sign-in state, but all post
    // to the same queue and count in the same `open`, so one Settle waits for all of them.
    std::unique_ptr<BackendService> Connect() {
        std::unique_ptr<BackendService> inner;
        if (GetParam() == Link::InProcess) {
            inner = server->Connect(queue);
        } else {
            HttpBackendConfig config;
            config.baseUrl = Url();
            // Connecting and reading may take 2 + 5 = 7 seconds, which stays below the 10 second
            // limit of DrainUntil, so a stalled call can report its error before Settle gives up.
            config.connectTimeoutSeconds = 2;
            config.readTimeoutSeconds = 5;
            inner = std::make_unique<HttpBackend>(config, queue);
        }
        return std::make_unique<CountedBackend>(std::move(inner), open);
    }
    BackendService* client() { return client_.get(); }
    // Valid only for Link::Http and after Bind: in process `http` is null, so callers check
    // GetParam() first.
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(http->port()); }

    /// Drains until every call made so far has answered (over HTTP the answers come from a
    /// worker thread) or its client is gone.
    void Settle() {
        // A timeout is a fatal failure, but ASSERT returns only from Settle and not from the
        // calling test. Tests therefore assert that their result or error is set before reading
        // it.
        ASSERT_TRUE(DrainUntil(queue, [&] { return *open == 0; }));
    }

    CloudScriptRequest Function(const std::string& name,
                                nlohmann::json args = nlohmann::json::object()) {
        CloudScriptRequest request;
        request.functionName = name;
        request.functionParameter = std::move(args);
        return request;
    }

    FakeClock clock;
    // Declared before the server and the clients so that it is destroyed after them.
    CallbackQueue queue;
    std::unique_ptr<backendd::InProcessServer> server;
    std::unique_ptr<backendd::HttpServer> http;
    std::thread serving;
    // Shared, not a plain member, because the guard inside each callback holds its own reference.
    // Callbacks still waiting in the queue, which outlives this member, can then count down
    // without touching freed memory.
    std::shared_ptr<std::atomic<int>> open = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<BackendService> client_;
};

TEST_P(BackendClientTest, AnswersOnlyWhenTheQueueIsDrained) {
    Outcome<LoginResult> login;
    client()->LoginWithCustomId({"player-a", true, {}}, login.Success(), login.Failure());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits on Pending() instead of Settle, because Settle would drain the queue and run the very
    // callback that must not have run yet.
    while (queue.Pending() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(queue.Pending(), 1u);
    EXPECT_FALSE(login.done);
    // The reply has already arrived at this point, yet the client still counts as signed out: its
    // state changes in the drained work, together with the callback.
    EXPECT_FALSE(client()->IsSignedIn());

    queue.Drain();
    ASSERT_TRUE(login.result);
    EXPECT_TRUE(client()->IsSignedIn());
    EXPECT_EQ(client()->PlayerId(), login.result->playerId);
    EXPECT_TRUE(login.result->newlyCreated);
    EXPECT_FALSE(login.result->displayName) << "a new account has no display name yet";
}

TEST_P(BackendClientTest, CallsBeforeSignInFailThroughTheQueue) {
    Outcome<InventoryResult> inventory;
    client()->GetUserInventory({}, inventory.Success(), inventory.Failure());
    // Even a call that is refused for want of a sign-in must not call back from inside the call
    // itself. Callers can rely on one order of events for success and failure.
    EXPECT_FALSE(inventory.done);
    Settle();
    ASSERT_TRUE(inventory.error);
    EXPECT_EQ(inventory.error->kind, ErrorKind::NotAuthenticated);
}

TEST_P(BackendClientTest, ACloudFunctionRefusalIsAFailureWithTheFunctionsErrorName) {
    SignIn(*client(), queue, "player-a");
    Outcome<CloudScriptResult> report;
    // No gameStart came before this, so there is no open game for the report to close. The call
    // itself gets through; it is the function that refuses, and that must reach onError and not
    // onSuccess.
    client()->ExecuteCloudScript(Function("gameComplete", {{"fightResultScore", 10},
                                                           {"fightResultRank", 1},
                                                           {"fightResultPlayerCount", 2},
                                                           {"fightResultEnemyElo", 1500},
                                                           {"fightResultMode", 1}}),
                                 report.Success(), report.Failure());
    Settle();
    ASSERT_TRUE(report.error);
    EXPECT_EQ(report.error->kind, ErrorKind::CloudScriptRefused);
    EXPECT_EQ(report.error->name, refusal::kNoOpenGameSession);
}

TEST_P(BackendClientTest, ReplyCallbacksOfADestroyedClientAreDropped) {
    SignIn(*client(), queue, "player-a");
    bool called = false;
    client()->GetUserInventory(
        {}, [&](const InventoryResult&) { called = true; },
        [&](const BackendError&) { called = true; });
    // Nothing has drained the queue since the call, so the answer cannot have run yet. Settle
    // still ends, because dropping the callbacks destroys the guard they hold, and that lowers
    // `open` to 0.
    client_.reset();
    Settle();
    EXPECT_FALSE(called);
}

TEST_P(BackendClientTest, AnExpiredTicketSignsTheClientOut) {
    SignIn(*client(), queue, "player-a");
    // 24 * 3600 * 1000 = 86,400,000 ms is one day, and the extra millisecond steps past it. The
    // running server sees the jump because its clock reads the same shared counter as this one.
    clock.Advance(24LL * 3600 * 1000 + 1);
    Outcome<InventoryResult> inventory;
    client()->GetUserInventory({}, inventory.Success(), inventory.Failure());
    Settle();
    ASSERT_TRUE(inventory.error);
    EXPECT_EQ(inventory.error->kind, ErrorKind::NotAuthenticated);
    EXPECT_FALSE(client()->IsSignedIn()) << "the next Login must really sign in again";
    // The account outlives its ticket, so the same custom id finds it again instead of creating a
    // new one.
    EXPECT_FALSE(SignIn(*client(), queue, "player-a").newlyCreated);
    EXPECT_TRUE(client()->IsSignedIn());
}

TEST_P(BackendClientTest, LinkingAnIdOfAnotherAccountFailsAndTheGuestStaysAsItWas) {
    const auto social = SignIn(*client(), queue, "social-user");
    // A second client, so that the guest and the social account are signed in at the same time
    // against one server.
    auto guestClient = Connect();
    Outcome<LoginResult> guest;
    guestClient->LoginWithAndroidDeviceId({"device-1", "Pixel", "Android 14", true, {}},
                                          guest.Success(), guest.Failure());
    Settle();
    ASSERT_TRUE(guest.result);

    Outcome<EmptyResult> link;
    guestClient->LinkCustomId({"social-user", false}, link.Success(), link.Failure());
    Settle();
    ASSERT_TRUE(link.error);
    EXPECT_EQ(link.error->kind, ErrorKind::LinkedIdentifierAlreadyClaimed);
    EXPECT_EQ(link.error->errorCode, 1184);

    // Signing in afresh with both ids shows that the refused link moved neither: the device still
    // opens the guest's account and the custom id still opens the social one.
    Outcome<LoginResult> again;
    guestClient->LoginWithAndroidDeviceId({"device-1", "Pixel", "Android 14", true, {}},
                                          again.Success(), again.Failure());
    Settle();
    ASSERT_TRUE(again.result);
    EXPECT_EQ(again.result->playerId, guest.result->playerId);
    EXPECT_FALSE(again.result->newlyCreated);
    EXPECT_EQ(SignIn(*client(), queue, "social-user").playerId, social.playerId);
}

TEST_P(BackendClientTest, AroundPlayerAlwaysAnswersTheCallersOwnRow) {
    const auto me = SignIn(*client(), queue, "player-a");
    // One statistic that resets and one that does not, so the nextReset check below sees both a
    // present and an absent value.
    for (const char* statistic : {"mmr_elo", "score_offline"}) {
        Outcome<LeaderboardResult> around;
        client()->GetLeaderboardAroundPlayer({statistic, 1}, around.Success(), around.Failure());
        // Must happen inside the loop: the callbacks point at this round's Outcome, which is gone
        // at the closing brace.
        Settle();
        ASSERT_TRUE(around.result) << statistic;
        ASSERT_EQ(around.result->leaderboard.size(), 1u) << statistic;
        EXPECT_EQ(around.result->leaderboard[0].playFabId, me.playerId);
        EXPECT_EQ(around.result->leaderboard[0].statValue, 0) << "no entry yet reads as 0";
        EXPECT_EQ(around.result->nextReset.has_value(), std::string(statistic) == "mmr_elo");
    }
}

TEST_P(BackendClientTest, EqualNamesGetTheirOwnTailsAndTheTopListShowsThem) {
    std::vector<std::string> ids;
    std::map<std::string, std::string> names;  // by player
    // Deliberately out of order, so the expected 300, 200, 100 can come only from sorting by score
    // and not from the order in which the players were created.
    for (int score : {300, 100, 200}) {
        auto c = Connect();
        ids.push_back(SignIn(*c, queue, "player-" + std::to_string(score)).playerId);
        Outcome<DisplayNameResult> name;
        // All three players ask for the same full name, tail included, so the server cannot grant
        // it to each of them as asked.
        c->UpdateUserTitleDisplayName({"Twin#1234"}, name.Success(), name.Failure());
        Outcome<CloudScriptResult> start, report;
        // gameStart and gameComplete are sent without draining in between. The report succeeds
        // only if the calls of one client reach the server in order, since without an open game it
        // is refused.
        c->ExecuteCloudScript(Function("gameStart"), start.Success(), start.Failure());
        c->ExecuteCloudScript(Function("gameComplete", {{"fightResultScore", score},
                                                        {"fightResultRank", 1},
                                                        {"fightResultPlayerCount", 1},
                                                        {"fightResultEnemyElo", 1500},
                                                        {"fightResultMode", 1}}),
                              report.Success(), report.Failure());
        Settle();
        ASSERT_TRUE(report.result) << (report.error ? report.error->name : "");
        ASSERT_TRUE(name.result);
        names[ids.back()] = name.result->displayName;
    }
    Outcome<LeaderboardResult> top;
    // Null callbacks are allowed here because CountedBackend wraps them and checks before calling.
    // The Settle that follows is needed: sign-in takes effect on draining, and the leaderboard
    // call would otherwise fail as not authenticated.
    client()->LoginWithCustomId({"viewer", true, {}}, nullptr, nullptr);
    Settle();
    client()->GetLeaderboard({"score_offline", 0, 20}, top.Success(), top.Failure());
    Settle();
    ASSERT_TRUE(top.result);
    // The viewer has signed in but never reported a game, so it takes no row although up to 20 are
    // asked for.
    ASSERT_EQ(top.result->leaderboard.size(), 3u);
    const std::vector<int> values = {top.result->leaderboard[0].statValue,
                                     top.result->leaderboard[1].statValue,
                                     top.result->leaderboard[2].statValue};
    EXPECT_EQ(values, (std::vector<int>{300, 200, 100}));
    std::set<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        const auto& row = top.result->leaderboard[i];
        // Looked up by player id, because the rows are in score order while the names were
        // collected in creation order.
        EXPECT_EQ(row.displayName, names[row.playFabId]);
        EXPECT_TRUE(row.displayName.starts_with("Twin#")) << row.displayName;
        shown.insert(row.displayName);
        EXPECT_EQ(row.position, i);
    }
    EXPECT_EQ(shown.size(), 3u) << "one full name per player";
}

TEST_P(BackendClientTest, AMatchReportAnswersEveryResultField) {
    SignIn(*client(), queue, "player-a");
    Outcome<CloudScriptResult> start, report;
    client()->ExecuteCloudScript(Function("gameStart"), start.Success(), start.Failure());
    client()->ExecuteCloudScript(Function("gameComplete", {{"fightResultScore", 500},
                                                           {"fightResultRank", 2},
                                                           {"fightResultPlayerCount", 4},
                                                           {"fightResultEnemyElo", 1500},
                                                           {"fightResultMode", 1}}),
                                 report.Success(), report.Failure());
    Settle();
    ASSERT_TRUE(report.result);
    // Checks presence only, not values. `reward_coin` and `rewardCoin` are separate keys and both
    // are required.
    for (const char* field :
         {"reward_coin", "previousLevel", "currentLevel", "reachedMaxLevel", "requiredEXP",
          "currentEXP", "rewardCoin", "rewardExp", "currentElo", "rankByElo"})
        EXPECT_TRUE(report.result->functionResult.contains(field)) << field;
    EXPECT_FALSE(report.result->logs.empty());
}

TEST_P(BackendClientTest, ARefusedPurchaseLeavesTheBalancesAsTheyWere) {
    SignIn(*client(), queue, "player-a");
    Outcome<InventoryResult> before, after;
    Outcome<PurchaseResult> purchase;
    // The two inventory reads bracket the purchase and all three calls are sent before any answer
    // is drained, so the comparison covers what the refused purchase did to every currency.
    client()->GetUserInventory({}, before.Success(), before.Failure());
    client()->PurchaseItem({"free_coin_bundle", "AD", 2}, purchase.Success(), purchase.Failure());
    client()->GetUserInventory({}, after.Success(), after.Failure());
    Settle();
    ASSERT_TRUE(purchase.error);
    EXPECT_EQ(purchase.error->kind, ErrorKind::WrongPrice);
    ASSERT_TRUE(before.result && after.result);
    EXPECT_EQ(before.result->virtualCurrency, after.result->virtualCurrency);
}

TEST_P(BackendClientTest, ARefusalCarriesNameCodeStatusAndMessage) {
    SignIn(*client(), queue, "player-a");
    Outcome<PurchaseResult> purchase;
    client()->PurchaseItem({"bundle_box_001", "CO", 1}, purchase.Success(), purchase.Failure());
    Settle();
    ASSERT_TRUE(purchase.error);
    EXPECT_EQ(purchase.error->kind, ErrorKind::WrongPrice);
    EXPECT_EQ(purchase.error->name, "WrongPrice");
    EXPECT_EQ(purchase.error->errorCode, ErrorEntryOf(ErrorKind::WrongPrice).errorCode);
    // Expected on both links, so the in-process client has to fill in a status although no HTTP
    // response exists there.
    EXPECT_EQ(purchase.error->httpStatus, 400);
    EXPECT_FALSE(purchase.error->message.empty());
}

TEST_P(BackendClientTest, NewsContentIsServedByTheHttpFrontElseAFile) {
    SignIn(*client(), queue, "player-a");
    Outcome<ContentUrlResult> url;
    client()->GetContentDownloadUrl({"news.png"}, url.Success(), url.Failure());
    Settle();
    ASSERT_TRUE(url.result);
    if (GetParam() == Link::Http) {
        EXPECT_EQ(url.result->url, Url() + "/Content/news.png");
    } else {
        ASSERT_TRUE(url.result->url.starts_with("file://"));
        EXPECT_TRUE(std::filesystem::is_regular_file(url.result->url.substr(7)));
    }
}

INSTANTIATE_TEST_SUITE_P(Links, BackendClientTest, ::testing::Values(Link::InProcess, Link::Http),
                         [](const ::testing::TestParamInfo<Link>& info) {
                             // Becomes the end of the test name, as in
                             // Links/BackendClientTest.AnExpiredTicketSignsTheClientOut/Http.
                             // GoogleTest needs these suffixes to be unique and free of
                             // punctuation.
                             return info.param == Link::Http ? "Http" : "InProcess";
                         });

}  // namespace
}  // namespace quillet::backend::test
