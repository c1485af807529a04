// quillet-roomd and its clients over a real network path: a UDP proxy on the loopback adds delay,
// jitter and loss between them.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"
#include "support/UdpProxy.h"

namespace quillet {
namespace {

using test::ChildProcess;
using test::ExecutablePath;
using test::LinkProfile;
using test::UdpProxy;

/// A quillet-roomd on a free port.
struct Server {
    ChildProcess process{
        ExecutablePath("quillet-roomd"),
        {"--port", "0", "--stats-seconds", "0", "--log-level", "error", "--admission-lag-ms", "0"}};
    uint16_t port = 0;

    Server() {
        auto listening = process.ReadLine(10);
        if (listening && listening->rfind("listening on 127.0.0.1:", 0) == 0)
            port = static_cast<uint16_t>(std::stoi(listening->substr(listening->rfind(':') + 1)));
    }
    ~Server() {
        process.Signal(SIGTERM);
        process.Wait(10);
    }
};

std::string Via(const UdpProxy& proxy) {
    return "127.0.0.1:" + std::to_string(proxy.port());
}

TEST(RoomLinkProcessTest, ThePingIsTheLinksRoundTripEvenWhenTheHandshakeNeedsAResend) {
    Server server;
    ASSERT_GT(server.port, 0);
    // 40 ms each way. A lost datagram early on is resent only after the transport's first
    // guess of the round trip (half a second), which the hello's answer would carry.
    struct Case {
        const char* name;
        std::vector<uint64_t> loseToServer;
        std::vector<uint64_t> loseToClient;
    };
    const Case cases[] = {
        {"a clean link", {}, {}},
        {"the hello lost once", {2}, {}},
        {"the welcome lost once", {}, {2}},
    };
    for (const Case& c : cases) {
        LinkProfile profile = LinkProfile::Symmetric(0.040, 0.002, 0);
        profile.toServer.lose = c.loseToServer;
        profile.toClient.lose = c.loseToClient;
        UdpProxy proxy(server.port, profile);
        ASSERT_TRUE(proxy.ok());
        ChildProcess probe(ExecutablePath("quillet-roomctl"),
                           {"--server", Via(proxy), "--create", "--seconds", "0.2"});
        auto connected = probe.Await("connected", 15);
        ASSERT_TRUE(connected) << c.name;
        const int ping = (*connected)["ping_ms"];
        EXPECT_GE(ping, 75) << c.name;
        EXPECT_LE(ping, 200) << c.name;
        EXPECT_EQ(probe.Wait(15), 0) << c.name;
    }
}

nlohmann::json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

TEST(RoomLinkProcessTest, ThreeClientsOnALossyJitteryLinkPlayATeamMatchAndAgreeOnIt) {
    Server server;
    ASSERT_GT(server.port, 0);
    // 80 ms round trip, ±20 ms, 3 % of the datagrams lost each way, for every client.
    UdpProxy proxy(server.port, LinkProfile::Symmetric(0.040, 0.010, 0.03), 7);
    ASSERT_TRUE(proxy.ok());
    const std::string json = (std::filesystem::temp_directory_path() /
                              ("room-link-" + std::to_string(getpid()) + ".json"))
                                 .string();
    ChildProcess sim(ExecutablePath("quillet-sim"),
                     {"--clients", "3", "--mode", "team", "--room", Via(proxy), "--fight-seconds",
                      "30", "--json", json, "--timeout", "150", "--seed", "3"});
    ASSERT_TRUE(sim.started());
    const int exit = sim.Wait(180);
    nlohmann::json summary = ReadJson(json);
    std::remove(json.c_str());
    ASSERT_FALSE(summary.is_discarded());
    EXPECT_EQ(exit, 0) << summary.value("error", "");
    ASSERT_EQ(summary["machines"].size(), 3u);
    EXPECT_EQ(proxy.clients(), 3u);
    EXPECT_GT(proxy.counts().dropped, 0u);

    // Every machine's rows at the end of the match, by (member, character): name, team, kills,
    // deaths and assists.
    using Row = std::tuple<std::string, int, int, int, int>;
    auto rows = [](const nlohmann::json& standings) {
        std::map<std::pair<int, int>, Row> out;
        for (auto& r : standings)
            out[{r["member_id"].get<int>(), r["character_id"].get<int>()}] =
                Row{r["name"], r["team"], r["kills"], r["deaths"], r["assists"]};
        return out;
    };
    const auto& machines = summary["machines"];
    const std::string room = machines[0]["room"];
    const auto first = rows(machines[0]["standings"]);
    EXPECT_EQ(first.size(), 8u);
    int kills = 0;
    for (const auto& [key, row] : first) kills += std::get<2>(row);
    EXPECT_GT(kills, 0);
    for (const auto& m : machines) {
        EXPECT_EQ(m["room"], room);
        EXPECT_TRUE(m["returned_to_lobby"].get<bool>());
        EXPECT_EQ(rows(m["standings"]), first) << m["member_id"];
    }
}

TEST(RoomLinkProcessTest, AProbeCutOffByTheLinkTakesItsPlaceBackWithTheSameMemberId) {
    Server server;
    ASSERT_GT(server.port, 0);
    UdpProxy proxy(server.port, LinkProfile::Symmetric(0.005, 0, 0));
    ASSERT_TRUE(proxy.ok());
    const std::string direct = "127.0.0.1:" + std::to_string(server.port);
    ChildProcess keeper(ExecutablePath("quillet-roomctl"),
                        {"--server", direct, "--create", "--rejoin-seconds", "30", "--lobby",
                         "rejoin-test", "--seconds", "30", "--name", "keeper"});
    auto made = keeper.Await("joined", 15);
    ASSERT_TRUE(made);
    EXPECT_EQ((*made)["token"], "set");
    ChildProcess probe(
        ExecutablePath("quillet-roomctl"),
        {"--server", Via(proxy), "--lobby", "rejoin-test", "--seconds", "18", "--name", "probe"});
    auto joined = probe.Await("joined", 15);
    ASSERT_TRUE(joined);
    const int me = (*joined)["me"];
    EXPECT_EQ((*joined)["token"], "set") << "told there is a token, never what it is";
    ASSERT_EQ(proxy.clients(), 1u);

    // Cut for good: the probe's link outlasts both sides' timeouts; only a new connection
    // (a new socket, so a new client of the proxy) gets through.
    proxy.SetCut(0, true);
    auto away = keeper.Await("member_inactive", 20);
    ASSERT_TRUE(away);
    EXPECT_EQ((*away)["member"], me);
    auto back = probe.Await("rejoined", 40);
    ASSERT_TRUE(back) << "the probe did not take its place back";
    EXPECT_EQ((*back)["me"], me) << "the same member id";
    EXPECT_EQ((*back)["room"], (*joined)["room"]);
    EXPECT_EQ((*back)["token"], "set");
    EXPECT_GE(proxy.clients(), 2u) << "over a new connection";
    auto active = keeper.Await("member_active", 10);
    ASSERT_TRUE(active);
    EXPECT_EQ((*active)["member"], me);
    // No token in what it prints (128 random bits in hex would be 32 digits in a row).
    const std::regex token("[0-9a-f]{32}");
    for (const auto& line : probe.lines) {
        EXPECT_EQ(line.find("\"disconnected\""), std::string::npos) << line;
        EXPECT_FALSE(std::regex_search(line, token)) << line;
    }
    EXPECT_EQ(probe.Wait(40), 0);
    // Its deliberate exit at the end is a leave, not another drop.
    auto left = keeper.Await("member_left", 10);
    ASSERT_TRUE(left);
    EXPECT_EQ((*left)["member"], me);
    int inactive = 0;
    for (const auto& line : keeper.lines) inactive += line.find("member_inactive") != line.npos;
    EXPECT_EQ(inactive, 1);
    keeper.Signal(SIGTERM);
    keeper.Wait(10);
}

}  // namespace
}  // namespace quillet
