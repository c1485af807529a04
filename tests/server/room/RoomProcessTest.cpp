// quillet-roomd and quillet-roomctl as operators run them: real processes on loopback UDP.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "services/room/wire/RoomCodes.h"
#include "support/ChildProcess.h"
#include "support/PrometheusText.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

using Child = quillet::test::ChildProcess;

std::string Binary(const std::string& name) {
    return std::string(QUILLET_BINARY_DIR) + "/src/app/" + name + "/" + name;
}

void SendGarbage(uint16_t port, int seed) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (int i = 0; i < 200; ++i) {
        std::vector<uint8_t> datagram(1 + (i * 37) % 1400);
        for (auto& b : datagram) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        if (i % 4 == 0)
            datagram[0] = 0xff, datagram[1 % datagram.size()] = 0xff;  // ENet peer id bits
        sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    close(s);
}

TEST(RoomProcessTest, TwoProbesMatchmakeByFilterAndSeeEachOthersProperties) {
    Child server(Binary("quillet-roomd"), {"--port", "0", "--stats-seconds", "1", "--log-level",
                                           "error", "--admission-lag-ms", "0"});
    ASSERT_TRUE(server.started());
    auto listening = server.ReadLine(10);
    ASSERT_TRUE(listening);
    ASSERT_EQ(listening->rfind("listening on 127.0.0.1:", 0), 0u) << *listening;
    const auto port =
        static_cast<uint16_t>(std::stoi(listening->substr(listening->rfind(':') + 1)));
    ASSERT_GT(port, 0);
    const std::string address = "127.0.0.1:" + std::to_string(port);
    SendGarbage(port, 1);

    Child ann(Binary("quillet-roomctl"),
              {"--server", address, "--name", "ann", "--create", "--props", "C0=1,C1=3",
               "--player-props", "hp0=100,speed=2.0", "--seconds", "6"});
    auto joinedA = ann.Await("joined", 10);
    ASSERT_TRUE(joinedA) << "ann did not join";
    EXPECT_EQ((*joinedA)["me"], 1);
    EXPECT_EQ((*joinedA)["master"], 1);
    EXPECT_EQ((*joinedA)["room_props"], (json{{"C0", 1}, {"C1", 3}}));
    const std::string room = (*joinedA)["room"];
    SendGarbage(port, 2);

    Child bob(Binary("quillet-roomctl"),
              {"--server", address, "--name", "bob", "--filter", "C0 = 1 AND C1 = 3",
               "--player-props", "hp0=90", "--seconds", "2"});
    auto joinedB = bob.Await("joined", 10);
    ASSERT_TRUE(joinedB) << "bob did not join";
    EXPECT_EQ((*joinedB)["room"], room);
    EXPECT_EQ((*joinedB)["members"], json::array({1, 2}));
    EXPECT_EQ((*joinedB)["master"], 1);
    auto annProps = bob.Await("player_props", 10);
    ASSERT_TRUE(annProps);
    EXPECT_EQ((*annProps)["member"], 1);
    EXPECT_EQ((*annProps)["changed"]["hp0"], 100);
    EXPECT_NE(bob.lines.back().find("\"speed\":2.0"), std::string::npos)
        << "doubles keep their decimal point: " << bob.lines.back();

    auto bobJoined = ann.Await("member_joined", 10);
    ASSERT_TRUE(bobJoined);
    EXPECT_EQ((*bobJoined)["member"], 2);
    auto bobProps = ann.Await("player_props", 10);
    ASSERT_TRUE(bobProps);
    EXPECT_EQ((*bobProps)["member"], 2);
    EXPECT_EQ((*bobProps)["changed"]["hp0"], 90);
    SendGarbage(port, 3);

    // No room of that mode: the probe says why and fails.
    Child nobody(Binary("quillet-roomctl"),
                 {"--server", address, "--filter", "C1 = 2", "--seconds", "1"});
    auto failed = nobody.Await("error", 10);
    ASSERT_TRUE(failed);
    EXPECT_EQ((*failed)["code"], 10);
    EXPECT_EQ(nobody.Wait(10), 1);

    EXPECT_EQ(bob.Wait(10), 0);
    auto left = ann.Await("member_left", 10);
    ASSERT_TRUE(left);
    EXPECT_EQ((*left)["members"], json::array({1}));
    EXPECT_EQ(ann.Wait(10), 0);

    auto stats = server.ReadLine(5);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->rfind("stats rooms=", 0), 0u) << *stats;
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10), 0);
}

// Operators keep the flags in a file (--config); a name that is no flag is refused, not ignored.
TEST(RoomProcessTest, FlagsComeFromAConfigFileAndAMisspeltOneIsRefused) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quillet-roomd-config-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto good = (folder / "roomd.conf").string();
    const auto bad = (folder / "bad.conf").string();
    std::ofstream(good)
        << "# the room server\nbind = \"127.0.0.2\"\nport = 0\nlog-level = \"error\"\n";
    std::ofstream(bad) << "port = 0\nmax-cuu = 10\n";

    Child server(Binary("quillet-roomd"), {"--config", good});
    auto listening = server.ReadLine(10);
    ASSERT_TRUE(listening);
    EXPECT_EQ(listening->rfind("listening on 127.0.0.2:", 0), 0u) << *listening;
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10), 0);

    Child refused(Binary("quillet-roomd"), {"--config", bad});
    EXPECT_GT(refused.Wait(10), 0);  // exited, and not with success
    std::filesystem::remove_all(folder);
}

/// Scrapes until `ready` holds for the scrape (the server publishes a few times a second).
quillet::test::PrometheusScrape ScrapeUntil(
    int port, const std::function<bool(const quillet::test::PrometheusScrape&)>& ready) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(5, 0);
    quillet::test::PrometheusScrape scrape;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    do {
        auto answer = client.Get("/metrics");
        if (!answer || answer->status != 200) {
            scrape.error = "no answer from /metrics";
        } else {
            EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; version=0.0.4");
            scrape = quillet::test::PrometheusScrape::Parse(answer->body);
            if (!scrape.error.empty()) return scrape;
            if (ready(scrape)) return scrape;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < deadline);
    return scrape;
}

TEST(RoomProcessTest, MetricsAreScrapedInTheTextFormatWhileTheServerServes) {
    Child server(Binary("quillet-roomd"), {"--port", "0", "--metrics-port", "0", "--log-level",
                                           "error", "--admission-lag-ms", "0"});
    auto listening = server.ReadLine(10);
    ASSERT_TRUE(listening);
    const std::string address = listening->substr(listening->rfind(' ') + 1);
    auto metricsLine = server.ReadLine(10);
    ASSERT_TRUE(metricsLine);
    ASSERT_EQ(metricsLine->rfind("metrics on 127.0.0.1:", 0), 0u) << *metricsLine;
    const int metricsPort = std::stoi(metricsLine->substr(metricsLine->rfind(':') + 1));

    Child ann(Binary("quillet-roomctl"),
              {"--server", address, "--name", "ann", "--create", "--seconds", "3"});
    ASSERT_TRUE(ann.Await("joined", 10));
    auto busy = ScrapeUntil(metricsPort,
                            [](const auto& s) { return s.Value("quillet_roomd_members") == 1.0; });
    ASSERT_EQ(busy.error, "");
    EXPECT_EQ(busy.Value("quillet_roomd_rooms"), 1.0);
    EXPECT_EQ(busy.Value("quillet_roomd_peers"), 1.0);
    EXPECT_GE(*busy.Value("quillet_roomd_messages_total{direction=\"received\"}"), 2.0);
    EXPECT_GT(*busy.Value("quillet_roomd_message_bytes_total{direction=\"sent\"}"), 0.0);
    EXPECT_GE(*busy.Value("quillet_roomd_relay_latency_seconds_count"), 2.0);
    EXPECT_GT(*busy.Value("quillet_roomd_tick_seconds_count"), 0.0);

    EXPECT_EQ(ann.Wait(10), 0);
    auto after = ScrapeUntil(metricsPort,
                             [](const auto& s) { return s.Value("quillet_roomd_peers") == 0.0; });
    ASSERT_EQ(after.error, "");
    EXPECT_EQ(after.Value("quillet_roomd_rooms"), 0.0);
    EXPECT_EQ(after.Value("quillet_roomd_peers_disconnected_total"), 1.0);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10), 0);
}

/// A quillet-roomd on a free port, and its address; empty when it did not start.
std::string StartServer(Child& server) {
    auto listening = server.ReadLine(10);
    if (!listening || listening->rfind("listening on ", 0) != 0) return {};
    return listening->substr(13);
}

// A region's doors within one connection: a door that does not let the probe in (nothing
// listens there, or it is full) gives way to the next at once, unseen; the probe fails only
// when every door did, with the last one's cause.
TEST(RoomProcessTest, AProbeGivenSeveralDoorsComesInByTheFirstThatLetsItIn) {
    Child live(Binary("quillet-roomd"), {"--port", "0", "--stats-seconds", "0", "--log-level",
                                         "error", "--admission-lag-ms", "0"});
    Child full(Binary("quillet-roomd"), {"--port", "0", "--stats-seconds", "0", "--log-level",
                                         "error", "--max-ccu", "1", "--admission-lag-ms", "0"});
    const std::string liveDoor = StartServer(live);
    const std::string fullDoor = StartServer(full);
    ASSERT_FALSE(liveDoor.empty());
    ASSERT_FALSE(fullDoor.empty());
    Child holder(Binary("quillet-roomctl"), {"--server", fullDoor, "--create", "--seconds", "60"});
    ASSERT_TRUE(holder.Await("joined", 10)) << "the full server's one user";
    const std::string deadDoor = "127.0.0.1:1";

    struct Case {
        std::string doors;
        std::string joinedOn;  // empty: the probe fails
        int cause = 0;
    };
    const Case cases[] = {
        {deadDoor + "," + liveDoor, liveDoor},
        {fullDoor + "," + liveDoor, liveDoor},
        {deadDoor + "," + fullDoor + "," + liveDoor, liveDoor},
        {liveDoor + "," + deadDoor, liveDoor},
        {"127.0.0.1:0," + liveDoor, liveDoor},  // an address that cannot be used at all
        {fullDoor + "," + deadDoor, "", 3},     // ConnectFailed: the last door's
        {deadDoor + "," + fullDoor, "", 5},     // MaxCcuReached
    };
    for (const Case& c : cases) {
        Child probe(Binary("quillet-roomctl"),
                    {"--server", c.doors, "--create", "--seconds", "0.2", "--timeout", "3"});
        // The user limit is news to the game only from the last door.
        const auto heardFull = [&] {
            for (const std::string& line : probe.lines)
                if (line.find("\"ccu_limit\"") != std::string::npos) return true;
            return false;
        };
        if (!c.joinedOn.empty()) {
            auto joined = probe.Await("joined", 20);
            ASSERT_TRUE(joined) << c.doors;
            EXPECT_EQ((*joined)["server"], c.joinedOn) << c.doors;
            EXPECT_EQ(probe.Wait(10), 0) << c.doors;
            EXPECT_FALSE(heardFull()) << c.doors;
        } else {
            auto ended = probe.Await("disconnected", 20);
            ASSERT_TRUE(ended) << c.doors;
            EXPECT_EQ((*ended)["cause"], c.cause) << c.doors;
            EXPECT_EQ(probe.Wait(10), 1) << c.doors;
            EXPECT_EQ(heardFull(), c.cause == 5) << c.doors;
        }
    }
    for (Child* server : {&live, &full}) {
        server->Signal(SIGTERM);
        EXPECT_EQ(server->Wait(10), 0);
    }
}

// A hidden room: join-random passes it by, its name finds it, and its master can show it.
TEST(RoomProcessTest, AHiddenRoomIsJoinedByNameOnlyUntilItsMasterShowsIt) {
    Child server(Binary("quillet-roomd"), {"--port", "0", "--stats-seconds", "0", "--log-level",
                                           "error", "--admission-lag-ms", "0"});
    const std::string address = StartServer(server);
    ASSERT_FALSE(address.empty());
    Child host(Binary("quillet-roomctl"), {"--server", address, "--create", "--invisible",
                                           "--props", "C0=4", "--seconds", "60"});
    auto created = host.Await("joined", 10);
    ASSERT_TRUE(created);
    EXPECT_EQ((*created)["visible"], false);
    const std::string room = (*created)["room"];

    Child matcher(Binary("quillet-roomctl"),
                  {"--server", address, "--filter", "C0 = 4", "--seconds", "1"});
    auto none = matcher.Await("error", 10);
    ASSERT_TRUE(none);
    EXPECT_EQ((*none)["code"], 10) << "NoMatchFound";
    Child byName(Binary("quillet-roomctl"),
                 {"--server", address, "--join", room, "--seconds", "1", "--show-after", "0"});
    ASSERT_TRUE(byName.Await("joined", 10));
    // The join answer keeps the layout older clients read; the flag follows it.
    auto hidden = byName.Await("visible_changed", 10);
    ASSERT_TRUE(hidden);
    EXPECT_EQ((*hidden)["visible"], false);
    // Only the master shows it: the member is refused and its copy put back.
    auto refused = byName.Await("error", 10);
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["code"], 20) << "PermissionDenied";
    EXPECT_EQ(byName.Wait(10), 0);
}

TEST(RoomProcessTest, AProbeWithNoServerFailsToConnect) {
    Child probe(Binary("quillet-roomctl"),
                {"--server", "127.0.0.1:1", "--seconds", "1", "--timeout", "0.5"});
    EXPECT_EQ(probe.Wait(40), 1);
}

}  // namespace

// A server that falls behind stops taking new members until it has caught up; the members it
// holds stay. The stall here is a stopped process: what arrived meanwhile waits, as it would
// behind an overloaded tick.
TEST(RoomProcessTest, AServerThatFallsBehindTellsNewcomersItIsFullUntilItCatchesUp) {
    Child server(Binary("quillet-roomd"), {"--port", "0", "--stats-seconds", "0", "--log-level",
                                           "error", "--admission-lag-ms", "20"});
    auto listening = server.ReadLine(10);
    ASSERT_TRUE(listening);
    const std::string address = "127.0.0.1:" + listening->substr(listening->rfind(':') + 1);
    Child ann(Binary("quillet-roomctl"), {"--server", address, "--name", "ann", "--create",
                                          "--props", "C0=7", "--seconds", "30"});
    ASSERT_TRUE(ann.Await("joined", 10));

    server.Signal(SIGSTOP);
    Child bob(Binary("quillet-roomctl"), {"--server", address, "--name", "bob", "--filter",
                                          "C0 = 7", "--seconds", "2", "--timeout", "10"});
    // Long enough that what waits when it wakes (ann's pings, bob's connect) has waited 2 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    // Then a server that stays behind: it runs a fifth of the time, and a datagram arrives every
    // few milliseconds, so whenever it wakes, what waits has waited longer than it may. Without
    // that trickle a wake could find nothing waiting (ann pings twice a second, bob's handshake
    // is answered while the server runs) and a second of such wakes counts as caught up. However
    // long bob's handshake takes on a loaded machine, his join finds admission closed.
    const auto port = static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    std::atomic<bool> behind{true};
    std::thread trickle([&] {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const uint8_t stray[4] = {0xff, 0xff, 0, 0};  // not a peer of the server's
        while (s >= 0 && behind) {
            sendto(s, stray, sizeof stray, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        if (s >= 0) close(s);
    });
    std::thread stalls([&] {
        while (behind) {
            server.Signal(SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            server.Signal(SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
        server.Signal(SIGCONT);
    });
    auto refused = bob.Await("disconnected", 20);
    behind = false;
    stalls.join();
    trickle.join();
    ASSERT_TRUE(refused) << "bob was let in: " << (bob.lines.empty() ? "" : bob.lines.back());
    EXPECT_EQ((*refused)["cause"], static_cast<int>(quillet::room::DisconnectCause::MaxCcuReached));
    EXPECT_EQ(bob.Wait(10), 1);

    // Once caught up for a second, the next one gets in; ann was there all along.
    std::optional<nlohmann::json> joined;
    for (int attempt = 0; attempt < 5 && !joined; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        Child carol(Binary("quillet-roomctl"), {"--server", address, "--name", "carol", "--filter",
                                                "C0 = 7", "--seconds", "1"});
        joined = carol.Await("joined", 10);
        carol.Wait(10);
    }
    ASSERT_TRUE(joined) << "admission never opened again";
    EXPECT_EQ((*joined)["members"].size(), 2u);
    EXPECT_TRUE(ann.Await("member_joined", 10));
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10), 0);
}
