// The whole server as a process: every behaviour on SQLite and on PostgreSQL alike.
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "ServerFixture.h"
#include "support/PrometheusText.h"

namespace quillet::backendd::test {
namespace {

using nlohmann::json;

using BackendServer = ServerFixture;

TEST_P(BackendServer, TheSignInChainTakesANewDeviceToAFullAccount) {
    // One sign-in can carry all of this, which saves the client a call for each part.
    const json info = {{"GetUserAccountInfo", true},
                       {"GetUserInventory", true},
                       {"GetUserVirtualCurrency", true},
                       {"GetTitleData", true}};
    const json deviceLogin = {{"TitleId", "5EED"},        {"AndroidDeviceId", "device-0001"},
                              {"AndroidDevice", "Pixel"}, {"OS", "Android 14"},
                              {"CreateAccount", true},    {"InfoRequestParameters", info}};
    auto first = Data("LoginWithAndroidDeviceID", deviceLogin);
    EXPECT_TRUE(first["NewlyCreated"].get<bool>());
    // The ticket proves who is calling in later requests; the id names the account.
    const Player me{first["SessionTicket"], first["PlayFabId"]};
    const auto& payload = first["InfoResultPayload"];
    EXPECT_EQ(payload["AccountInfo"]["PlayFabId"], me.id);
    // A new account has no display name until the player sets one, so the field is absent rather
    // than empty.
    EXPECT_FALSE(payload["AccountInfo"]["TitleInfo"].contains("DisplayName"));
    const auto starting = ShippedRewards()["newAccount"];
    EXPECT_EQ(payload["UserVirtualCurrency"], starting["currencies"]);
    // A set compares the starting items whatever order the server lists them in.
    std::set<std::string> items;
    for (const auto& item : payload["UserInventory"])
        items.insert(item["ItemId"].get<std::string>());
    EXPECT_EQ(items, starting["items"].get<std::set<std::string>>());
    EXPECT_EQ(payload["TitleData"]["in_maintenance"], "0");
    EXPECT_TRUE(payload["UserVirtualCurrencyRechargeTimes"].contains("AD"));

    auto catalog = Data("GetCatalogItems", json::object(), me.ticket)["Catalog"];
    int heroes = 0;
    for (const auto& item : catalog)
        heroes += item["ItemId"].get<std::string>().starts_with("hero");
    EXPECT_GE(heroes, 8);
    EXPECT_EQ(
        Data("UpdateUserTitleDisplayName", {{"DisplayName", "Ann#4821"}}, me.ticket)["DisplayName"],
        "Ann#4821");
    // Experience and level are kept as text, hence "0" and "1".
    auto readOnly = Data("GetUserReadOnlyData", {{"Keys", {"exp", "level"}}}, me.ticket);
    EXPECT_EQ(readOnly["Data"]["exp"]["Value"], "0");
    EXPECT_EQ(readOnly["Data"]["level"]["Value"], "1");
    // A player without a score still gets an entry for themselves, with value 0.
    auto best = Data("GetLeaderboardAroundPlayer",
                     {{"StatisticName", "score_offline"}, {"MaxResultsCount", 1}}, me.ticket);
    EXPECT_EQ(best["Leaderboard"][0]["PlayFabId"], me.id);
    EXPECT_EQ(best["Leaderboard"][0]["StatValue"], 0);

    // The news image is served where the server says it is.
    auto url =
        Data("GetContentDownloadUrl", {{"Key", "news.png"}}, me.ticket)["URL"].get<std::string>();
    // The client takes a path, so the server's own address is checked and then cut off the URL.
    const std::string prefix = "http://127.0.0.1:" + std::to_string(server.port());
    ASSERT_TRUE(url.starts_with(prefix)) << url;
    auto image = api->http().Get(url.substr(prefix.size()).c_str());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    // These are the first four bytes of the PNG signature; an error page would fail here.
    EXPECT_TRUE(image->body.starts_with("\x89PNG"));

    // Linking the social id, then signing in by it, reaches the same account.
    Data("LinkCustomID", {{"CustomId", "social-0001"}, {"ForceLink", false}}, me.ticket);
    // CreateAccount is true on purpose: had the link not been stored, this would create a second
    // account and the id check below would fail.
    auto again = Data("LoginWithCustomID", {{"TitleId", "5EED"},
                                            {"CustomId", "social-0001"},
                                            {"CreateAccount", true},
                                            {"InfoRequestParameters", info}});
    EXPECT_EQ(again["PlayFabId"], me.id);
    EXPECT_FALSE(again["NewlyCreated"].get<bool>());
    EXPECT_EQ(again["InfoResultPayload"]["AccountInfo"]["TitleInfo"]["DisplayName"], "Ann#4821");

    // Without CreateAccount an unknown id is an error, not a new account.
    EXPECT_EQ(api->Call("LoginWithCustomID", {{"TitleId", "5EED"}, {"CustomId", "nobody"}}).error(),
              "AccountNotFound");
    // The id is linked by now, so the title alone causes this refusal.
    EXPECT_EQ(
        api->Call("LoginWithCustomID", {{"TitleId", "BEEF"}, {"CustomId", "social-0001"}}).error(),
        "InvalidTitleId");
}

TEST_P(BackendServer, AMatchReportRaisesCoinsLevelRatingAndBestScore) {
    const auto me = SignUp("reporter");
    const auto rewards = ShippedRewards();
    const int coins = Coins(me);
    // First of eight means seven players beaten, each adding to the base amount.
    const int exp = rewards["experience"]["base"].get<int>() +
                    7 * rewards["experience"]["perPlayerBeaten"].get<int>();
    const int winCoins = rewards["coins"]["byPlayerCount"]["8"][0];

    // gameComplete is accepted after a gameStart and uses it up, so each report below has its own
    // start.
    Function(me, "gameStart");
    auto won = Function(me, "gameComplete", Match(900, 1, 8))["FunctionResult"];
    EXPECT_EQ(won["reward_coin"], winCoins);
    EXPECT_EQ(won["rewardCoin"], winCoins);
    EXPECT_EQ(won["rewardExp"], exp);
    // New players start at 1500, as high as the enemy rating Match sends, so a win must raise it.
    EXPECT_GT(won["currentElo"].get<int>(), 1500);
    EXPECT_EQ(won["rankByElo"], 1);
    EXPECT_EQ(Coins(me), coins + winCoins);

    // A rival who reaches the same rating later ranks behind; a second win puts it ahead.
    const auto rival = SignUp("rival");
    Function(rival, "gameStart");
    auto tied = Function(rival, "gameComplete", Match(900, 1, 8))["FunctionResult"];
    EXPECT_EQ(tied["currentElo"], won["currentElo"]);
    EXPECT_EQ(tied["rankByElo"], 2);
    Function(rival, "gameStart");
    EXPECT_EQ(Function(rival, "gameComplete", Match(900, 1, 8))["FunctionResult"]["rankByElo"], 1);

    // A weaker game keeps the best score; enough of them raise the level.
    int level = won["currentLevel"];
    // The 900-point win counts as the first game. The limit of 20 ends the loop if the level never
    // rises.
    int games = 1;
    while (level < 2 && games < 20) {
        Function(me, "gameStart");
        auto r = Function(me, "gameComplete", Match(100, 1, 8))["FunctionResult"];
        // Each report has to continue from the level the last one ended with.
        EXPECT_EQ(r["previousLevel"], level);
        level = r["currentLevel"];
        ++games;
    }
    EXPECT_EQ(level, 2);
    auto readOnly = Data("GetUserReadOnlyData", json::object(), me.ticket)["Data"];
    // Each game so far was a first place among eight, so the total is the number of games times
    // the same amount.
    EXPECT_EQ(readOnly["exp"]["Value"], std::to_string(games * exp));
    EXPECT_EQ(readOnly["level"]["Value"], "2");
    auto best = Data("GetLeaderboardAroundPlayer", {{"StatisticName", "score_offline"}}, me.ticket);
    // The games with 100 points came later and must not replace the 900.
    EXPECT_EQ(best["Leaderboard"][0]["StatValue"], 900);
    auto elo = Data("GetLeaderboardAroundPlayer", {{"StatisticName", "mmr_elo"}}, me.ticket);
    const int rating = elo["Leaderboard"][0]["StatValue"];
    EXPECT_GT(rating, 1500);
    // No season has ended yet, so the rating board is still at version 0.
    EXPECT_EQ(elo["Version"], 0);
    EXPECT_TRUE(elo.contains("NextReset"));

    // A private room pays half and leaves the rating alone.
    const int before = Coins(me);
    Function(me, "gameStart");
    // Mode -1 marks the private room. Halving uses integer division, the same as the expected
    // value below.
    auto friendly = Function(me, "gameComplete", Match(50, 1, 8, -1))["FunctionResult"];
    EXPECT_EQ(friendly["reward_coin"], winCoins / 2);
    EXPECT_EQ(friendly["currentElo"], rating);
    EXPECT_EQ(Coins(me), before + winCoins / 2);
}

// A refused report must neither pay nor use up the open game.
TEST_P(BackendServer, AReportWithoutAGameStartOrWithBadArgumentsIsRefused) {
    const auto me = SignUp("cheater");
    const int coins = Coins(me);
    auto refused = Function(me, "gameComplete", Match(100, 1, 2));
    EXPECT_EQ(refused["Error"]["Error"], "NoOpenGameSession");
    EXPECT_FALSE(refused.contains("FunctionResult"));

    // The game is opened first, so the refusals below come from the arguments and not from a
    // missing session.
    Function(me, "gameStart");
    // In order: a rank of 0, a rank beyond the player count, nine players, a negative score, an
    // unknown mode, a number sent as text, and missing fields.
    const json badArguments[] = {
        Match(100, 0, 4),
        Match(100, 5, 4),
        Match(100, 1, 9),
        Match(-1, 1, 4),
        Match(100, 1, 4, 0),
        {{"fightResultScore", "100"},
         {"fightResultRank", 1},
         {"fightResultPlayerCount", 4},
         {"fightResultEnemyElo", 1500},
         {"fightResultMode", 1}},
        {{"fightResultRank", 1}, {"fightResultPlayerCount", 4}},
    };
    for (const auto& args : badArguments) {
        auto answer = Function(me, "gameComplete", args);
        EXPECT_EQ(answer["Error"]["Error"], "InvalidArguments") << args.dump();
    }
    // The refused reports left the game open; one real report closes it.
    EXPECT_TRUE(Function(me, "gameComplete", Match(100, 1, 4)).contains("FunctionResult"));
    EXPECT_EQ(Function(me, "gameComplete", Match(100, 1, 4))["Error"]["Error"],
              "NoOpenGameSession");
    // Of all these reports exactly one paid: first place among four.
    EXPECT_EQ(Coins(me), coins + ShippedRewards()["coins"]["byPlayerCount"]["4"][0].get<int>());
}

// What a box holds is random, so the test opens boxes until it has met both outcomes: a new hero
// and a duplicate.
TEST_P(BackendServer, OpeningBoxesGivesNewHeroesAndCompensatesDuplicates) {
    const auto me = SignUp("collector");
    // Five bundles cost 50000 at most, so the loop cannot run out of coins.
    ASSERT_EQ(AdminCommand({"grant", me.id, "CO", "100000"}).exitCode, 0);
    const auto compensation = ShippedRewards()["boxes"]["duplicateCompensation"];
    bool sawNew = false, sawDuplicate = false;
    for (int bought = 0; bought < 5 && !(sawNew && sawDuplicate); ++bought) {
        Data("PurchaseItem",
             {{"ItemId", "bundle_box_012"}, {"VirtualCurrency", "CO"}, {"Price", 10000}},
             me.ticket);
        // Opens each box, even once both outcomes were seen; the last check needs an account with
        // none left.
        while (Boxes(me) > 0) {
            // Taken anew for each box, since a duplicate pays coins and shifts the balance for the
            // next comparison.
            const int boxes = Boxes(me), coins = Coins(me);
            auto result = Function(me, "boxOpenNormal")["FunctionResult"];
            const std::string hero = result["ItemId"];
            EXPECT_EQ(Boxes(me), boxes - 1);
            if (result["is_already_possessing"].get<bool>()) {
                sawDuplicate = true;
                // The compensation depends on the class of the hero drawn, as the shipped rules
                // list it.
                EXPECT_EQ(result["reward_coin"],
                          compensation[result["ItemClass"].get<std::string>()]);
                EXPECT_EQ(Coins(me), coins + result["reward_coin"].get<int>());
            } else {
                // A new hero pays nothing and must really be in the inventory, not just in the
                // answer.
                sawNew = true;
                EXPECT_EQ(result["reward_coin"], 0);
                EXPECT_EQ(Coins(me), coins);
                EXPECT_TRUE(Owns(me, hero)) << hero;
            }
        }
    }
    EXPECT_TRUE(sawNew);
    EXPECT_TRUE(sawDuplicate);
    EXPECT_EQ(Function(me, "boxOpenNormal")["Error"]["Error"], "NoBoxToOpen");
}

TEST_P(BackendServer, TheDoubleRewardIsGrantedOncePerGame) {
    const auto me = SignUp("doubler");
    // Before the first game there is no reward to double.
    EXPECT_EQ(Function(me, "receiveDoubleReward")["Error"]["Error"], "NoRewardAvailable");
    Function(me, "gameStart");
    const int reward =
        Function(me, "gameComplete", Match(300, 2, 6))["FunctionResult"]["reward_coin"];
    const int coins = Coins(me);
    // Doubling means paying the game's reward a second time, so with a reward of 40 the balance
    // grows by another 40.
    EXPECT_EQ(Function(me, "receiveDoubleReward")["FunctionResult"]["reward_coin"], reward);
    EXPECT_EQ(Coins(me), coins + reward);
    // The refused repeat must leave the coins as they were.
    EXPECT_EQ(Function(me, "receiveDoubleReward")["Error"]["Error"], "NoRewardAvailable");
    EXPECT_EQ(Coins(me), coins + reward);
}

TEST_P(BackendServer, TheWeeklyRewardIsGrantedOncePerSeasonByLastSeasonsRating) {
    const auto rated = SignUp("rated"), unrated = SignUp("unrated");
    // An early claim answers without an error and does not spend the later one: the same player
    // receives the reward after the reset.
    auto none = Function(rated, "receiveWeeklyReward")["FunctionResult"];
    EXPECT_FALSE(none["did_receive"].get<bool>()) << "no season has ended yet";
    Function(rated, "gameStart");
    const int elo =
        Function(rated, "gameComplete", Match(500, 1, 4))["FunctionResult"]["currentElo"];

    // Ending the season by command spares the test the wait for the weekly reset. The season
    // played so far was version 0, so the new one is 1.
    auto reset = AdminCommand({"statistic", "reset", "mmr_elo"});
    ASSERT_EQ(reset.exitCode, 0) << reset.output.dump();
    EXPECT_EQ(reset.output["version"], 1);

    int expectedBoxes = 0;
    const auto rewards = ShippedRewards();
    // Works out the expected boxes from the shipped bands, whose two limits are both inclusive.
    for (const auto& band : rewards["weeklyReward"])
        if (elo >= band["minElo"].get<int>() && elo <= band["maxElo"].get<int>())
            expectedBoxes = band["boxes"];
    const int boxes = Boxes(rated);
    auto weekly = Function(rated, "receiveWeeklyReward")["FunctionResult"];
    EXPECT_TRUE(weekly["did_receive"].get<bool>());
    EXPECT_EQ(weekly["previous_elo"], elo);
    EXPECT_EQ(weekly["received_box"], expectedBoxes);
    EXPECT_EQ(Boxes(rated), boxes + expectedBoxes);
    EXPECT_EQ(Function(rated, "receiveWeeklyReward")["Error"]["Error"], "RewardAlreadyReceived");
    EXPECT_EQ(Boxes(rated), boxes + expectedBoxes);
    // Without a rated game in the ended season there is nothing to receive, and that is not an
    // error.
    EXPECT_FALSE(
        Function(unrated, "receiveWeeklyReward")["FunctionResult"]["did_receive"].get<bool>());

    // The new season starts empty: the old rating decides the reward but is not carried over to
    // this board.
    auto season = Data("GetLeaderboardAroundPlayer", {{"StatisticName", "mmr_elo"}}, rated.ticket);
    EXPECT_EQ(season["Version"], 1);
    EXPECT_EQ(season["Leaderboard"][0]["StatValue"], 0);
}

TEST_P(BackendServer, ACouponIsRedeemedOncePerPlayerAndNoMoreThanItsUses) {
    const std::string code = "SPRING-GIFT-2024";
    // Two uses for three players, so the limit on uses and the limit per player can be told apart.
    auto added = AdminCommand(
        {"coupon", "add", code, "--item", "box_00_normal", "--coins", "50", "--uses", "2"});
    ASSERT_EQ(added.exitCode, 0) << added.output.dump();
    const auto a = SignUp("a"), b = SignUp("b"), c = SignUp("c");
    const int coins = Coins(a), boxes = Boxes(a);
    auto granted = Data("RedeemCoupon", {{"CouponCode", code}}, a.ticket)["GrantedItems"];
    ASSERT_EQ(granted.size(), 1u);
    EXPECT_EQ(granted[0]["ItemId"], "box_00_normal");
    EXPECT_EQ(Coins(a), coins + 50);
    EXPECT_EQ(Boxes(a), boxes + 1);
    // The repeat is refused because of the player, and it must not cost a use: the second player
    // still redeems the code below.
    EXPECT_EQ(api->Call("RedeemCoupon", {{"CouponCode", code}}, a.ticket).error(),
              "CouponAlreadyRedeemed");
    EXPECT_EQ(Coins(a), coins + 50);
    Data("RedeemCoupon", {{"CouponCode", code}}, b.ticket);
    // This player has not redeemed the code, so the two uses already spent are what stops them.
    EXPECT_EQ(api->Call("RedeemCoupon", {{"CouponCode", code}}, c.ticket).error(),
              "CouponCodeExhausted");
    const auto unknown = api->Call("RedeemCoupon", {{"CouponCode", "NO-SUCH-CODE-123"}}, c.ticket);
    EXPECT_EQ(unknown.error(), "CouponCodeNotFound");
    // Clients can also recognise the error by its number, so the number has to stay stable.
    EXPECT_EQ(unknown.body["errorCode"], 1016);
}

TEST_P(BackendServer, PurchasesCheckPriceBalanceAndCatalogInsideTheServer) {
    const auto me = SignUp("shopper");
    const int coins = Coins(me);
    struct Case {
        json request;
        const char* error;
    };
    // Each request breaks one rule: too few coins, a price that differs from the catalog, another
    // currency, an unknown item, an item not for sale, and an item owned from the start.
    const Case refused[] = {
        {{{"ItemId", "bundle_box_012"}, {"VirtualCurrency", "CO"}, {"Price", 10000}},
         "InsufficientFunds"},
        {{{"ItemId", "bundle_box_001"}, {"VirtualCurrency", "CO"}, {"Price", 100}}, "WrongPrice"},
        {{{"ItemId", "bundle_box_001"}, {"VirtualCurrency", "AD"}, {"Price", 1}},
         "WrongVirtualCurrency"},
        {{{"ItemId", "hero_999_nobody"}, {"VirtualCurrency", "CO"}, {"Price", 1}}, "ItemNotFound"},
        {{{"ItemId", "hero_009_phantom"}, {"VirtualCurrency", "CO"}, {"Price", 20000}},
         "ItemNotForSale"},
        {{{"ItemId", "hero_001_blackman"}, {"VirtualCurrency", "CO"}, {"Price", 2000}},
         "ItemAlreadyOwned"},
    };
    // 3000 covers the hero bought below but not the bundle for 10000, so the balance check has
    // something to refuse.
    ASSERT_EQ(AdminCommand({"grant", me.id, "CO", "2700"}).exitCode, 0);  // 3000 in all
    for (const auto& c : refused) {
        EXPECT_EQ(api->Call("PurchaseItem", c.request, me.ticket).error(), c.error)
            << c.request.dump();
        // Checked after each refusal, so a charge can be traced to the request that caused it.
        EXPECT_EQ(Coins(me), coins + 2700);
    }
    // The price equals the whole balance: spending the last coin is allowed.
    auto hero = Data("PurchaseItem",
                     {{"ItemId", "hero_002_redfox"}, {"VirtualCurrency", "CO"}, {"Price", 3000}},
                     me.ticket)["Items"];
    ASSERT_EQ(hero.size(), 1u);
    EXPECT_EQ(hero[0]["ItemClass"], "hero_normal");
    EXPECT_EQ(Coins(me), 0);

    const int tickets = Inventory(me)["VirtualCurrency"]["AD"];
    // Spends the tickets to the last one, so the purchase after the loop has to fail. Each bundle
    // gives 99 coins; three tickets would make 297.
    for (int i = 0; i < tickets; ++i)
        Data("PurchaseItem",
             {{"ItemId", "free_coin_bundle"}, {"VirtualCurrency", "AD"}, {"Price", 1}}, me.ticket);
    EXPECT_EQ(Coins(me), 99 * tickets);
    EXPECT_EQ(api->Call("PurchaseItem",
                        {{"ItemId", "free_coin_bundle"}, {"VirtualCurrency", "AD"}, {"Price", 1}},
                        me.ticket)
                  .error(),
              "InsufficientFunds");
}

TEST_P(BackendServer, OfAHundredConcurrentPurchasesWithCoinsForOneExactlyOneSucceeds) {
    const auto me = SignUp("racer");
    const int price = 1000;
    // Tops the account up to exactly one price: from a starting balance of 300 it grants 700.
    ASSERT_EQ(AdminCommand({"grant", me.id, "CO", std::to_string(price - Coins(me))}).exitCode, 0);
    ASSERT_EQ(Coins(me), price);
    const int boxes = Boxes(me);

    std::atomic<int> succeeded{0}, insufficient{0}, other{0};
    // The threads wait for this flag so that their requests go out together instead of one by one
    // as the threads are created.
    std::atomic<bool> go{false};
    std::mutex otherMutex;
    std::vector<std::string> others;
    std::vector<std::thread> buyers;
    for (int i = 0; i < 100; ++i)
        buyers.emplace_back([&] {
            // Each buyer has its own client, so the requests reach the server over separate
            // connections.
            ApiClient client(server.port());
            const std::string body = json{
                {"ItemId", "bundle_box_001"},
                {"VirtualCurrency", "CO"},
                {"Price", price}}.dump();
            while (!go) std::this_thread::yield();
            const auto reply = client.Post("PurchaseItem", body, me.ticket);
            if (reply.status == 200)
                ++succeeded;
            else if (reply.error() == "InsufficientFunds")
                ++insufficient;
            else {
                // Anything else, such as a database conflict passed on to the client, counts as a
                // failure; its text is kept for the message below.
                ++other;
                std::lock_guard lock(otherMutex);
                others.push_back(std::to_string(reply.status) + " " + reply.body.dump());
            }
        });
    go = true;
    // After the joins no thread writes any more, so `others` can be read without the lock.
    for (auto& t : buyers) t.join();
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(insufficient, 99) << "a losing purchase fails for lack of coins, never otherwise";
    EXPECT_EQ(other, 0) << (others.empty() ? "" : others.front());
    // Checks the store as well as the answers: one price taken and one box given.
    EXPECT_EQ(Coins(me), 0);
    EXPECT_EQ(Boxes(me), boxes + 1);
}

TEST_P(BackendServer, ATicketReadsOnlyItsOwnPlayersData) {
    const auto a = SignUp("alice"), b = SignUp("bob");
    // The purchase makes the two balances differ, so the check below shows that each ticket reads
    // its own player's.
    Data("PurchaseItem", {{"ItemId", "free_coin_bundle"}, {"VirtualCurrency", "AD"}, {"Price", 1}},
         a.ticket);
    EXPECT_NE(Coins(a), Coins(b));
    // The ticket is valid but belongs to someone else, which is refused as not authorized rather
    // than not authenticated.
    EXPECT_EQ(api->Call("GetUserReadOnlyData", {{"PlayFabId", a.id}}, b.ticket).error(),
              "NotAuthorized");
    EXPECT_EQ(api->Call("GetLeaderboardAroundPlayer",
                        {{"StatisticName", "mmr_elo"}, {"PlayFabId", a.id}}, b.ticket)
                  .error(),
              "NotAuthorized");
    EXPECT_EQ(Data("GetLeaderboardAroundPlayer", {{"StatisticName", "mmr_elo"}},
                   b.ticket)["Leaderboard"][0]["PlayFabId"],
              b.id);

    std::string forged = a.ticket;
    // Changes the last character to one it surely was not, so the forged ticket has the right
    // length and is almost right.
    forged.back() = forged.back() == '0' ? '1' : '0';
    // No ticket, a nearly correct one, a player id in place of a ticket, and SQL text all end in
    // the same 401.
    for (const std::string& ticket : {std::string(), forged, a.id, std::string("' OR '1'='1")}) {
        const auto reply = api->Call("GetUserInventory", json::object(), ticket);
        EXPECT_EQ(reply.status, 401) << ticket;
        EXPECT_EQ(reply.error(), "NotAuthenticated");
    }
}

TEST_P(BackendServer, BrokenRequestsAreAnsweredWithErrorsAndNamesAreStoredLiterally) {
    const auto me = SignUp("tester");
    struct Case {
        std::string operation;
        std::string body;
        int status;
        const char* error;
    };
    // Covers broken JSON, JSON of the wrong shape, deep nesting, wrong types, a number beyond the
    // integer range, control characters, unknown names, and a path and a body that are too long.
    // The ticket is valid in each case, so none is refused for want of a sign-in.
    const Case cases[] = {
        {"GetUserInventory", "{not json", 400, "InvalidParams"},
        {"GetUserInventory", "[1, 2]", 400, "InvalidParams"},
        {"GetUserInventory", std::string(200, '[') + std::string(200, ']'), 400, "InvalidParams"},
        {"PurchaseItem",
         R"({"ItemId": "bundle_box_001", "VirtualCurrency": "CO", "Price": "1000"})", 400,
         "InvalidParams"},
        {"PurchaseItem", R"({"ItemId": 7, "VirtualCurrency": "CO", "Price": 1000})", 400,
         "InvalidParams"},
        {"PurchaseItem", R"({"ItemId": "bundle_box_001", "VirtualCurrency": "CO", "Price": 1e30})",
         400, "InvalidParams"},
        {"GetLeaderboard", R"({"StatisticName": "mmr_elo", "StartPosition": -1})", 400,
         "InvalidParams"},
        {"GetLeaderboard", R"({"StatisticName": "players; DROP TABLE players"})", 404,
         "StatisticNotFound"},
        {"UpdateUserTitleDisplayName", R"({"DisplayName": "a\u0000b\u0007c"})", 400,
         "InvalidParams"},
        {"ExecuteCloudScript", R"({"FunctionName": "grantEverything"})", 404,
         "CloudScriptNotFound"},
        {"NoSuchOperation", "{}", 404, "OperationNotFound"},
        {std::string(9000, 'A'), "{}", 414, "UriTooLong"},
        {"GetUserInventory", "{\"pad\": \"" + std::string(70000, 'x') + "\"}", 413,
         "RequestTooLarge"},
    };
    for (const auto& c : cases) {
        // Post sends the text as it is; Call takes a JSON value and could not send broken JSON.
        const auto reply = api->Post(c.operation, c.body, me.ticket);
        EXPECT_EQ(reply.status, c.status) << c.operation << " " << c.body.substr(0, 80);
        EXPECT_EQ(reply.error(), c.error) << c.operation << " " << c.body.substr(0, 80);
        // The body repeats the HTTP status, for clients that read nothing else.
        EXPECT_EQ(reply.body["code"], c.status);
        EXPECT_FALSE(reply.body.value("errorMessage", "").empty());
    }

    // Names and ids that look like SQL are data like any other.
    const std::string name = "'; DROP TABLE players;--";
    EXPECT_EQ(Data("UpdateUserTitleDisplayName", {{"DisplayName", name}}, me.ticket)["DisplayName"],
              name);
    // A score of 10 puts the player at the top of the board, where the name is read back.
    Function(me, "gameStart");
    Function(me, "gameComplete", Match(10, 1, 1));
    auto top = Data("GetLeaderboard", {{"StatisticName", "score_offline"}, {"MaxResultsCount", 5}},
                    me.ticket);
    EXPECT_EQ(top["Leaderboard"][0]["DisplayName"], name);
    // As a condition the id would match other accounts. It has to create an account of its own and
    // find that same one the second time.
    const auto sly = SignUp("x' OR '1'='1");
    EXPECT_NE(sly.id, me.id);
    EXPECT_EQ(SignUp("x' OR '1'='1").id, sly.id);
    // The admin command also finds a player by display name.
    auto shown = AdminCommand({"player", "show", name});
    EXPECT_EQ(shown.output["PlayFabId"], me.id);
}

TEST_P(BackendServer, KillingTheServerDuringWritesLosesNoCommittedGrant) {
    const auto me = SignUp("crasher");
    // Enough for 1000 purchases, so in the usual run the kill stops the buyers and not an empty
    // balance.
    ASSERT_EQ(AdminCommand({"grant", me.id, "CO", "1000000"}).exitCode, 0);
    const int startCoins = Coins(me), startBoxes = Boxes(me);

    // Counts purchases whose 200 answer arrived. Those are the ones the server has promised to
    // keep.
    std::atomic<int> acknowledged{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> buyers;
    const std::string body =
        json{{"ItemId", "bundle_box_001"}, {"VirtualCurrency", "CO"}, {"Price", 1000}}.dump();
    for (int i = 0; i < 4; ++i)
        buyers.emplace_back([&] {
            ApiClient client(server.port());
            while (!stop)
                if (client.Post("PurchaseItem", body, me.ticket).status == 200)
                    ++acknowledged;
                else
                    break;  // the server is gone
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for 40 answers so that the kill lands amid steady writing; the deadline keeps a stuck
    // server from hanging the test.
    while (acknowledged < 40 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(acknowledged.load(), 40) << server.Log();
    // SIGKILL leaves the server no moment to flush or finish. Under PostgreSQL the database server
    // itself keeps running.
    server.Stop(SIGKILL);
    stop = true;
    for (auto& t : buyers) t.join();

    // Starts on the same store, and the ticket from before the kill still works.
    StartServer();
    const int coins = Coins(me), boxes = Boxes(me);
    const int bought = boxes - startBoxes;
    EXPECT_GE(bought, acknowledged.load()) << "every acknowledged purchase survived";
    // Each of the four buyers has at most one request open. With 41 answers, 41 to 45 purchases
    // may be stored.
    EXPECT_LE(bought, acknowledged.load() + 4) << "at most the ones in flight completed unseen";
    // Coins and boxes must tell the same story: 1000 coins gone for each box gained.
    EXPECT_EQ(coins, startCoins - 1000 * bought) << "no purchase half done";
}

TEST_P(BackendServer, TitleDataChangedByTheAdminCommandReachesClientsAndTheServerStopsCleanly) {
    const auto me = SignUp("reader");
    // The command writes to the store from another process while the server runs; the next request
    // has to see the change without a restart.
    auto set = AdminCommand({"title-data", "set", "in_maintenance", "1"});
    ASSERT_EQ(set.exitCode, 0);
    EXPECT_EQ(Data("GetTitleData", json::object(), me.ticket)["Data"]["in_maintenance"], "1");
    auto get = AdminCommand({"title-data", "get", "in_maintenance"});
    EXPECT_EQ(get.output["in_maintenance"], "1");
    // An unknown player gives exit code 1, which scripts can test for.
    EXPECT_EQ(AdminCommand({"player", "show", "nobody-at-all"}).exitCode, 1);
    // Drops the client's connection first, so the stop does not have to wait for it.
    api.reset();
    // 0 means the server handled the signal and exited by itself; death by SIGTERM would show as
    // 143.
    EXPECT_EQ(server.Stop(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, BackendServer,
                         ::testing::Values(StoreKind::SQLite, StoreKind::PostgreSQL), StoreName);

// Flags of the HTTP front, the same for every store.
class BackendServerFlags : public ServerFixture {};

TEST_P(BackendServerFlags, RatesPastTheLimitAreAnswered429WithRetryAfter) {
    // SetUp has already started a server without limits, so it is replaced by one with three
    // sign-ins and two calls.
    server.Stop(SIGTERM);
    StartServer("3", "2");
    Player me;
    // Uses up the three sign-ins. The first creates the account and the others return to it, each
    // with a valid ticket.
    for (int i = 0; i < 3; ++i) me = SignUp("limited");
    const auto login =
        api->Call("LoginWithCustomID", {{"TitleId", "5EED"}, {"CustomId", "limited"}});
    EXPECT_EQ(login.status, 429);
    EXPECT_EQ(login.error(), "TooManyRequests");
    // The wait is told twice, in the header and in the body, and is at least a second so that
    // clients do not retry at once.
    EXPECT_GE(std::stoi(login.retryAfter), 1);
    EXPECT_GE(login.body["retryAfterSeconds"].get<int>(), 1);

    int refused = 0;
    // Adds 1 for each refusal. Two calls pass and the third does not, which also shows that
    // sign-ins take nothing from the allowance for calls.
    for (int i = 0; i < 3; ++i)
        refused += api->Call("GetUserInventory", json::object(), me.ticket).status == 429;
    EXPECT_EQ(refused, 1);

    // The scrape counts each refusal by its limit, and the refused sign-in as answered.
    auto scraped = api->http().Get("/metrics");
    ASSERT_TRUE(scraped);
    // Parsing the whole page checks the format too, not just the lines looked up below.
    const auto scrape = quillet::test::PrometheusScrape::Parse(scraped->body);
    ASSERT_EQ(scrape.error, "") << scraped->body;
    EXPECT_EQ(scrape.Value("quillet_backend_rate_limited_total{limit=\"sign_in\"}"), 1.0);
    EXPECT_EQ(scrape.Value("quillet_backend_rate_limited_total{limit=\"calls\"}"), 1.0);
    // A refused request must still appear among the answered ones, under its operation and status.
    EXPECT_EQ(scrape.Value(
                  "quillet_backend_requests_total{operation=\"LoginWithCustomID\",status=\"429\"}"),
              1.0);
    EXPECT_EQ(scrape.Value(
                  "quillet_backend_requests_total{operation=\"GetUserInventory\",status=\"429\"}"),
              1.0);
}

TEST_P(BackendServerFlags, ForwardedForNamesTheClientOnlyWhenATrustedProxySendsIt) {
    // Two sign-ins a minute per client address; the third names the client in the header.
    struct Case {
        std::vector<std::string> flags;
        std::string third;  // X-Forwarded-For of the third sign-in
        int status;
    };
    // The expected status shows whether the third sign-in fell into the same bucket as the first
    // two (429) or into a fresh one (200).
    const Case cases[] = {
        {{"--trusted-proxy", "127.0.0.1"}, "203.0.113.6", 200},  // another client
        // What the client wrote lies left of what the proxy appended: the proxy's entry counts.
        {{"--trusted-proxy", "127.0.0.1"}, "203.0.113.6, 203.0.113.5", 429},
        {{}, "203.0.113.6", 429},  // no trusted proxy: the header is ignored
    };
    for (const auto& c : cases) {
        // The restart empties the buckets, so each case begins with its full allowance of two.
        server.Stop(SIGTERM);
        StartServer("2", "0", c.flags);
        auto signIn = [&](const std::string& forwardedFor) {
            httplib::Headers headers = {{"X-Forwarded-For", forwardedFor}};
            const json body = {
                {"TitleId", "5EED"}, {"CustomId", "proxied"}, {"CreateAccount", true}};
            auto result = api->http().Post("/Client/LoginWithCustomID", headers, body.dump(),
                                           "application/json");
            // 0 stands for no HTTP answer at all and matches none of the expected statuses.
            return result ? result->status : 0;
        };
        // The first two sign-ins come, as far as a trusted proxy says, from 203.0.113.5.
        EXPECT_EQ(signIn("203.0.113.5"), 200);
        // The left entry is one the client could have made up, and it changes nothing: this counts
        // against the same address as the first sign-in. Without the proxy flag both count against
        // the loopback address.
        EXPECT_EQ(signIn("198.51.100.7, 203.0.113.5"), 200);
        EXPECT_EQ(signIn(c.third), c.status) << c.third << (c.flags.empty() ? " untrusted" : "");
    }
}

TEST_P(BackendServerFlags, ContentLinksAreBuiltOnThePublicUrlAndTheTitleIdIsConfigured) {
    server.Stop(SIGTERM);
    StartServer("0", "0", {"--public-url", "https://cdn.quillet.example", "--title-id", "A1B2"});
    const json login = {{"TitleId", "5EED"}, {"CustomId", "p"}, {"CreateAccount", true}};
    // A configured title id replaces the default, so the id that other tests use is refused here.
    EXPECT_EQ(api->Call("LoginWithCustomID", login).error(), "InvalidTitleId");
    json ours = login;
    ours["TitleId"] = "A1B2";
    const std::string ticket = Data("LoginWithCustomID", ours)["SessionTicket"];
    EXPECT_EQ(Data("GetContentDownloadUrl", {{"Key", "news.png"}}, ticket)["URL"],
              "https://cdn.quillet.example/Content/news.png");
    // The key must not climb out of the content folder. The catalog is asked for in two ways, by
    // key and by direct path, and neither gives it out.
    EXPECT_EQ(api->Call("GetContentDownloadUrl", {{"Key", "../catalog.json"}}, ticket).error(),
              "ContentNotFound");
    EXPECT_EQ(api->http().Get("/Content/catalog.json")->status, 404) << "only images are served";
}

// Operators keep the flags in a file (--config); the command line wins over it.
TEST_P(BackendServerFlags, FlagsComeFromAConfigFileAndTheCommandLineWins) {
    server.Stop(SIGTERM);
    const auto config = folder.path() / "backendd.conf";
    // The title id stands in the file alone and the public URL in both places. The sign-in
    // therefore shows that the file was read, and the link shows which source wins.
    std::ofstream(config) << "# the backend\ntitle-id = \"A1B2\"\n"
                             "public-url = \"https://cdn.quillet.example\"\n";
    StartServer("0", "0",
                {"--config", config.string(), "--public-url", "https://other.quillet.example"});
    const json login = {{"TitleId", "A1B2"}, {"CustomId", "p"}, {"CreateAccount", true}};
    const std::string ticket = Data("LoginWithCustomID", login)["SessionTicket"];
    EXPECT_EQ(Data("GetContentDownloadUrl", {{"Key", "news.png"}}, ticket)["URL"],
              "https://other.quillet.example/Content/news.png");
}

INSTANTIATE_TEST_SUITE_P(Stores, BackendServerFlags, ::testing::Values(StoreKind::SQLite),
                         StoreName);

}  // namespace
}  // namespace quillet::backendd::test
