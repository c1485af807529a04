/*
 * Tests how a machine is bound to the backend that an address names: bad addresses bind nothing, a
 * config without an address runs a server inside the process, and an HTTP address reaches a
 * separate one. Client holds the machine and its account manager. The tests attach the backend
 * first, then add the managers, and then use Do to start a call and step the machine until its
 * outcome is done.
 */
#include <thread>

#include <gtest/gtest.h>

#include "AccountWorld.h"
#include "BackendProcess.h"
#include "app/common/BackendChoice.h"
#include "game/backend/BackendBinding.h"
#include "game/backend/NewsImageCache.h"

namespace quillet::test {
namespace {

// A machine with the account managers on whatever backend the binding gave it.
struct Client {
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    ServerNetworkManager* account = nullptr;

    Client() {
        machine->log().setCapture(true);
        machine->log().setSink({});
    }
    void AddManagers(const std::string& deviceId) {
        GameObject& managers = machine->CreateObject("Managers");
        managers.AddComponent<OptionManager>().SetLoginMode(OptionManager::LoginModeType::GUEST);
        account = &managers.AddComponent<ServerNetworkManager>();
        account->SetAuthKey(deviceId);
    }
    // Real time passes: the answers come from another process.
    bool Do(const std::function<void(Outcome&)>& call) {
        Outcome outcome;
        call(outcome);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Each round moves the machine by a sixtieth of a second but waits about two milliseconds
        // of real time, which leaves the processor to the server. A call that gets no answer ends
        // after ten seconds.
        while (!outcome.done && std::chrono::steady_clock::now() < deadline) {
            machine->Step(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return outcome.ok;
    }
};

TEST(BackendBinding, MakesOneBackendPerMachineFromItsAddress) {
    TempFolder data;
    // Among these are a scheme that is not supported, a missing host, a port above 65535, a path
    // after the port and an address without a scheme. None may leave a service behind on the
    // machine.
    for (const char* bad : {"", "embedded:disk", "ftp://127.0.0.1:1", "http://", "http://h:99999",
                            "http://h:80/path", "127.0.0.1:8080"}) {
        Machine m;
        BackendChoiceConfig config;
        config.backend = bad;
        config.dataPaths = DataPaths(data.path());
        auto bound = BackendChoice::Attach(m, config);
        EXPECT_EQ(bound.error, BackendChoiceError::BadAddress) << bad;
        EXPECT_EQ(m.services().Get<backend::BackendService>(), nullptr) << bad;
    }

    // Embedded in the data folder: what one run stores, the next run reads.
    std::string playerId;
    // Run 0 notes the player id, so its own comparison is trivially true. Run 1 has a new machine
    // but the same folder and device id, and gets the same player only if the account was read
    // back from the folder.
    for (int run = 0; run < 2; ++run) {
        Client client;
        BackendChoiceConfig config;
        config.dataPaths = DataPaths(data.path());
        auto bound = BackendChoice::Attach(*client.machine, config);
        ASSERT_TRUE(bound.ok()) << bound.message;
        EXPECT_NE(bound.embeddedServer, nullptr);
        EXPECT_EQ(BackendBinding::Of(*client.machine), bound.binding);
        EXPECT_EQ(BackendChoice::Attach(*client.machine, config).error,
                  BackendChoiceError::AlreadyBound);
        client.AddManagers("embedded-device");
        ASSERT_TRUE(client.Do([&](Outcome& o) { client.account->Login(o.Ok(), o.Reason()); }));
        if (run == 0) playerId = client.account->Account().playerId;
        EXPECT_EQ(client.account->Account().playerId, playerId);
        EXPECT_TRUE(std::filesystem::exists(data.path() / "backend.db"));
    }
}

TEST(BackendBinding, AccountSignsInReportsAMatchAndOpensABoxOverHttp) {
    TempFolder folder;
    BackendProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(
        {"--store", "sqlite:" + (folder.path() / "backend.db").string(), "--log-level", "warning"},
        error))
        << error;

    Client client;
    BackendChoiceConfig config;
    config.backend = server.Url();
    // Keeps the client's files apart from the server's database in the same temporary folder.
    config.dataPaths = DataPaths(folder.path() / "client");
    auto bound = BackendChoice::Attach(*client.machine, config);
    ASSERT_TRUE(bound.ok()) << bound.message;
    EXPECT_EQ(bound.embeddedServer, nullptr);
    client.AddManagers("http-device");
    ServerNetworkManager& account = *client.account;

    ASSERT_TRUE(client.Do([&](Outcome& o) { account.Login(o.Ok(), o.Reason()); }));
    EXPECT_EQ(account.Account().coin, 300);
    EXPECT_EQ(account.Account().heroList.size(), 9u);
    EXPECT_TRUE(client.machine->log().Contains("Download image from: " + server.Url()));
    EXPECT_TRUE(NewsImageCache::IsPicture(account.Account().newsTexture));

    // The start report has to come first, because a result is accepted only for a started game.
    ASSERT_TRUE(client.Do([&](Outcome& o) { account.ReportGameStart(o.Ok(), o.Fail()); }));
    GameCompleteResultData result;
    ASSERT_TRUE(client.Do([&](Outcome& o) {
        account.ReportGameComplete(
            4200, 2, 3, 1500, 1,
            [&](const GameCompleteResultData& data) {
                result = data;
                o.done = o.ok = true;
            },
            o.Fail());
    }));
    // Second place among three players pays 45 coins, so the 300 from the sign-in become 345.
    EXPECT_EQ(result.rewardCoin, 45);
    EXPECT_EQ(account.Account().coin, 345);
    EXPECT_EQ(account.Account().bestScore, 4200);

    std::string heroId;
    ASSERT_TRUE(client.Do([&](Outcome& o) {
        account.BoxOpenNormal(
            [&](const HeroModel& hero, bool, int) {
                heroId = hero.heroID;
                o.done = o.ok = true;
            },
            o.Fail());
    }));
    // The new account's single box is used up. Which hero comes out is left to the draw, so the
    // test looks only at the prefix of the id.
    EXPECT_EQ(account.Account().box, 0);
    EXPECT_EQ(heroId.rfind("hero_", 0), 0u) << heroId;
}

}  // namespace
}  // namespace quillet::test
