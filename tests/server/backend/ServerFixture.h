/*
 * Gives each test a server process of its own on an empty store, plus short calls for what the
 * tests do most. SetUp chooses the store by the test parameter and starts the server; StartServer
 * can be called again later to restart on the same store with other flags. Requests go through
 * `api`, while AdminCommand runs a separate process that works on the store directly. TearDown
 * stops the server before it drops the database.
 */
#pragma once

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ApiClient.h"
#include "BuildPaths.h"
#include "PgCluster.h"
#include "ProcessSupport.h"
#include "support/MissingPart.h"

namespace quillet::backendd::test {

enum class StoreKind { SQLite, PostgreSQL };

// Both fields are empty when the sign-in did not succeed.
struct Player {
    std::string ticket;
    std::string id;
};

/// A real quillet-backendd on a loopback port, over a fresh SQLite file or PostgreSQL database.
class ServerFixture : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (GetParam() == StoreKind::SQLite) {
            // `cluster` stays empty for SQLite, which is how TearDown knows there is no database
            // to drop.
            storeUrl = "sqlite:" + (folder.path() / "backend.db").string();
        } else {
            std::string reason;
            cluster = SharedPostgresUrl(reason);
            if (cluster.empty()) QUILLET_SKIP_OR_FAIL("PostgreSQL cannot run here: " + reason);
            std::string error;
            storeUrl = CreateDatabase(cluster, error);
            ASSERT_FALSE(storeUrl.empty()) << error;
        }
        StartServer();
    }

    void TearDown() override {
        // The order matters: the client goes first, then the server, and then the database it was
        // using.
        api.reset();
        if (server.running()) server.Stop(SIGTERM);
        if (!cluster.empty() && !storeUrl.empty()) DropDatabase(cluster, storeUrl);
    }

    /// (Re)starts the server on the store; no rate limits unless the arguments set them.
    void StartServer(std::string loginRate = "0", std::string callRate = "0",
                     std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--store",     storeUrl, "--login-rate", loginRate,
                                         "--call-rate", callRate, "--log-level",  "warning"};
        // Arguments in `extra` follow the defaults on the command line.
        args.insert(args.end(), extra.begin(), extra.end());
        // The tests' many clients all come from 127.0.0.1: no share per address unless asked.
        if (std::find(extra.begin(), extra.end(), "--connections-per-address") == extra.end())
            args.insert(args.end(), {"--connections-per-address", "0"});
        std::string error;
        ASSERT_TRUE(server.Start(args, error)) << error;
        // Each start picks a new port, so the previous client is of no use after a restart.
        api = std::make_unique<ApiClient>(server.port());
    }

    nlohmann::json Data(const std::string& operation, const nlohmann::json& body,
                        const std::string& ticket = "") {
        // For calls meant to succeed: another status fails the test and yields an empty object.
        // Tests that expect a refusal use api->Call and look at the error.
        const auto reply = api->Call(operation, body, ticket);
        EXPECT_EQ(reply.status, 200)
            << operation << " " << body.dump() << " -> " << reply.body.dump();
        return reply.status == 200 ? reply.data() : nlohmann::json::object();
    }
    // Signing up twice with the same id returns the existing account, which some tests rely on.
    Player SignUp(const std::string& customId) {
        auto data = Data("LoginWithCustomID",
                         {{"TitleId", "5EED"}, {"CustomId", customId}, {"CreateAccount", true}});
        return {data.value("SessionTicket", ""), data.value("PlayFabId", "")};
    }
    // A refusal by the script itself still comes with status 200 and an "Error" field, so tests
    // can read it from the result.
    nlohmann::json Function(const Player& p, const std::string& name,
                            const nlohmann::json& args = nlohmann::json::object()) {
        return Data("ExecuteCloudScript", {{"FunctionName", name}, {"FunctionParameter", args}},
                    p.ticket);
    }
    // Mode 1 is a rated game and -1 a private room; the server refuses 0.
    static nlohmann::json Match(int score, int rank, int count, int mode = 1, int enemyElo = 1500) {
        return {{"fightResultScore", score},
                {"fightResultRank", rank},
                {"fightResultPlayerCount", count},
                {"fightResultEnemyElo", enemyElo},
                {"fightResultMode", mode}};
    }
    nlohmann::json Inventory(const Player& p) {
        return Data("GetUserInventory", nlohmann::json::object(), p.ticket);
    }
    // -1 tells a missing currency apart from an empty balance.
    int Coins(const Player& p) { return Inventory(p)["VirtualCurrency"].value("CO", -1); }
    int Boxes(const Player& p) {
        // The answer needs a name: looping over a part of the temporary would leave the loop with
        // a destroyed object.
        const auto held = Inventory(p);
        for (const auto& item : held["Inventory"])
            if (item["ItemId"] == "box_00_normal") return item.value("RemainingUses", 1);
        return 0;
    }
    bool Owns(const Player& p, const std::string& itemId) {
        const auto held = Inventory(p);
        for (const auto& item : held["Inventory"])
            if (item["ItemId"] == itemId) return true;
        return false;
    }
    AdminAnswer AdminCommand(const std::vector<std::string>& args) { return Admin(storeUrl, args); }

    // Expected values read from the shipped file follow its changes.
    static nlohmann::json ShippedRewards() {
        std::ifstream in(std::string(QUILLET_SOURCE_DIR) + "/content/backend/rewards.json");
        return nlohmann::json::parse(in);
    }

    // Members are destroyed in reverse order, so the folder with the SQLite file goes after the
    // server process has ended.
    TempFolder folder;
    std::string cluster;
    std::string storeUrl;
    BackendProcess server;
    std::unique_ptr<ApiClient> api;
};

// The name becomes the test's suffix, where GoogleTest accepts letters, digits and underscores.
inline std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::SQLite ? "SQLite" : "PostgreSQL";
}

}  // namespace quillet::backendd::test
