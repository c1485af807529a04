/*
 * Gives each test a backend core that runs in process, on the shipped content and a clock the test
 * controls. Opening builds a store, then a core on top of it, and can be repeated with another
 * store address to play a restart. The helpers form a chain: the login, script, report and balance
 * calls go through the checked data call, which hands the request to the core. A ticket from the
 * login is what the later calls need.
 */
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "server/backend/BackendCore.h"
#include "server/backend/SqlStore.h"

namespace quillet::backendd::test {

/// A core on an in-memory (or given) store with a clock the test moves.
class CoreFixture : public ::testing::Test {
protected:
    /// 2024-05-05T23:00:00Z, a Sunday evening.
    static constexpr UnixMillis kSundayEvening = 1714950000000LL;

    void SetUp() override { Open("sqlite::memory:"); }

    void Open(const std::string& storeUrl) {
        // The old core goes first, so that a store file is closed before it is opened again.
        core.reset();
        auto opened = OpenStore(storeUrl, 2);
        ASSERT_TRUE(opened.store) << opened.error->message;
        CoreConfig config;
        config.contentDir = std::filesystem::path(QUILLET_SOURCE_DIR) / "content" / "backend";
        // The clock holds its own share of the counter, so the counter lives as long as the core
        // may ask for the time, and each move by the test is seen at once.
        auto shared = now;
        config.clock = [shared] { return shared->load(); };
        // A fixed seed makes random draws, such as those from boxes, repeatable from run to run.
        config.randomSeed = 11;
        auto created = BackendCore::Open(std::move(opened.store), config, log);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<BackendCore>>(created))
            << std::get<std::string>(created);
        core = std::move(std::get<std::unique_ptr<BackendCore>>(created));
    }

    CoreResponse Call(const std::string& operation, const nlohmann::json& body,
                      const std::string& ticket = "") {
        return core->Handle(operation, body, ticket);
    }
    /// data of a successful call; fails the test otherwise.
    nlohmann::json Data(const std::string& operation, const nlohmann::json& body,
                        const std::string& ticket) {
        auto response = Call(operation, body, ticket);
        // A failed call is recorded but does not stop the test, as a fatal assertion cannot be
        // used in a function that returns a value. The caller then gets whatever data there is, or
        // an empty object.
        EXPECT_EQ(response.httpStatus, 200) << operation << ": " << response.body.dump();
        return response.body.value("data", nlohmann::json::object());
    }
    // The first login with an id creates the account; a later one with the same id gives a new
    // ticket for the same player.
    std::string Login(const std::string& customId) {
        return Data("LoginWithCustomID",
                    {{"TitleId", "5EED"}, {"CustomId", customId}, {"CreateAccount", true}}, "")
            .value("SessionTicket", "");
    }
    nlohmann::json Function(const std::string& ticket, const std::string& name,
                            const nlohmann::json& args = nlohmann::json::object()) {
        return Data("ExecuteCloudScript", {{"FunctionName", name}, {"FunctionParameter", args}},
                    ticket);
    }
    // Plays one whole fight: the start is announced before the result is sent. The enemy rating is
    // fixed at 1500, so the tests vary only score, rank, player count and mode.
    nlohmann::json Report(const std::string& ticket, int score, int rank, int count, int mode = 1) {
        Function(ticket, "gameStart");
        return Function(ticket, "gameComplete",
                        {{"fightResultScore", score},
                         {"fightResultRank", rank},
                         {"fightResultPlayerCount", count},
                         {"fightResultEnemyElo", 1500},
                         {"fightResultMode", mode}});
    }
    // A currency the player does not have reads as 0.
    int Balance(const std::string& ticket, const std::string& code) {
        return Data("GetUserInventory", nlohmann::json::object(), ticket)["VirtualCurrency"].value(
            code, 0);
    }
    void Advance(UnixMillis ms) { *now += ms; }

    server::ServerLog log{server::LogLevel::Warning};
    // Reopening the core leaves this counter alone, so time moved while the server was down is
    // still passed when it starts again.
    std::shared_ptr<std::atomic<UnixMillis>> now =
        std::make_shared<std::atomic<UnixMillis>>(kSundayEvening);
    // Declared last and therefore destroyed first, while the log it was given still exists.
    std::unique_ptr<BackendCore> core;
};

}  // namespace quillet::backendd::test
