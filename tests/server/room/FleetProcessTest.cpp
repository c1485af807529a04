// Three quillet-roomd on one directory in a private PostgreSQL cluster, probed by
// quillet-roomctl as a client of the fleet would be.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "BuildPaths.h"
#include "PgCluster.h"
#include "server/fleet/FilterSql.h"
#include "support/ChildProcess.h"
#include "support/MissingPart.h"
#include "support/PrometheusText.h"

namespace {

using nlohmann::json;
using quillet::test::ChildProcess;
using Clock = std::chrono::steady_clock;

std::string Binary(const std::string& name) {
    return std::string(QUILLET_BINARY_DIR) + "/src/app/" + name + "/" + name;
}

struct Server {
    std::unique_ptr<ChildProcess> process;
    std::string address;
    int metricsPort = 0;
};

constexpr double kExpiry = 3;

Server StartServer(const std::string& directory) {
    Server s;
    s.process = std::make_unique<ChildProcess>(
        Binary("quillet-roomd"),
        std::vector<std::string>{"--port", "0", "--directory", directory, "--region", "eu",
                                 "--directory-expiry", std::to_string(kExpiry), "--log-level",
                                 "error", "--stats-seconds", "0", "--admission-lag-ms", "0",
                                 "--metrics-port", "0"});
    auto line = s.process->ReadLine(20);
    if (line && line->starts_with("listening on ")) s.address = line->substr(13);
    auto metrics = s.process->ReadLine(5);
    if (metrics && metrics->starts_with("metrics on "))
        s.metricsPort = std::stoi(metrics->substr(metrics->rfind(':') + 1));
    return s;
}

/// A series of one server's scrape, which must hold to the text format; else 0 with `error` set.
double Scraped(const Server& s, const std::string& series, std::string& error) {
    httplib::Client client("127.0.0.1", s.metricsPort);
    client.set_read_timeout(5, 0);
    auto answer = client.Get("/metrics");
    if (!answer || answer->status != 200) {
        error = "no answer from /metrics of " + s.address;
        return 0;
    }
    const auto scrape = quillet::test::PrometheusScrape::Parse(answer->body);
    if (!scrape.error.empty()) {
        error = scrape.error;
        return 0;
    }
    return scrape.Value(series).value_or(0);
}

/// The fleet's figure: a series summed over every server's scrape.
double FleetSum(const std::vector<Server>& servers, const std::string& series, std::string& error) {
    double sum = 0;
    for (const Server& s : servers) sum += Scraped(s, series, error);
    return sum;
}

std::unique_ptr<ChildProcess> Probe(const std::vector<std::string>& args) {
    return std::make_unique<ChildProcess>(Binary("quillet-roomctl"), args);
}

/// A probe that matchmakes on `server` and tries again when it is refused, until `deadline`.
struct Matchmaker {
    std::string server;
    std::unique_ptr<ChildProcess> process;
    std::optional<json> joined;
    int attempts = 0;
};

class FleetProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        cluster = quillet::backendd::test::SharedPostgresUrl(reason);
        if (cluster.empty()) QUILLET_SKIP_OR_FAIL("PostgreSQL cannot run here: " + reason);
        std::string error;
        directory = quillet::backendd::test::CreateDatabase(cluster, error);
        ASSERT_FALSE(directory.empty()) << error;
    }
    void TearDown() override {
        servers.clear();
        if (!directory.empty()) quillet::backendd::test::DropDatabase(cluster, directory);
    }

    std::string cluster;
    std::string directory;
    std::vector<Server> servers;
};

// The directory matches with the query built from a filter: it must pick the rooms the
// filter picks in memory, missing properties and all, and no text of the filter's may reach the
// query as SQL.
TEST_F(FleetProcessTest, AFilterAsAQueryMatchesWhatItMatchesInMemory) {
    pqxx::connection db(directory);
    pqxx::work work(db);
    work.exec("CREATE TABLE rooms (id integer PRIMARY KEY, props jsonb NOT NULL)");
    const std::vector<std::map<std::string, int32_t>> rooms = {
        {},
        {{"C0", 1}},
        {{"C0", 1}, {"C1", 3}},
        {{"C0", 2}, {"C1", 3}},
        {{"C0", -5}, {"C1", 2147483647}},
        {{"C0'); DROP TABLE rooms; --", 1}},
    };
    for (size_t i = 0; i < rooms.size(); ++i)
        work.exec_params("INSERT INTO rooms VALUES ($1, $2::jsonb)", static_cast<int>(i),
                         json(rooms[i]).dump());
    const char* filters[] = {
        "",
        "C0 = 1",
        "C0 = 1 AND C1 = 3",
        "C0 = 1 OR C1 = 3",
        "C0 <> 1",
        "C0 < 2 AND C1 >= 3",
        "(C0 = 2 OR C0 = 1) AND C1 > 2",
        "C1 <= 2147483647 AND -5 = C0",
        "C0 = C1",
        "c0 = 1 or (C1 = 3 and C0 > 1)",
        "C2 = 0 OR C0 = 1",
        "C0 <> 7",
    };
    for (const char* text : filters) {
        auto parsed = quillet::room::LobbyFilter::Parse(text);
        ASSERT_TRUE(parsed.filter) << text << ": " << parsed.error;
        std::vector<std::string> params;
        const std::string condition =
            quillet::roomd::FilterSql::Condition(*parsed.filter, "props", params);
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        std::set<int> bySql;
        for (const auto& row :
             work.exec_params("SELECT id FROM rooms WHERE " + condition + " ORDER BY id",
                              pqxx::prepare::make_dynamic_params(values)))
            bySql.insert(row[0].as<int>());
        std::set<int> inMemory;
        for (size_t i = 0; i < rooms.size(); ++i) {
            const auto& props = rooms[i];
            if (parsed.filter->Matches([&](std::string_view key) -> std::optional<int32_t> {
                    auto it = props.find(std::string(key));
                    if (it == props.end()) return std::nullopt;
                    return it->second;
                }))
                inMemory.insert(static_cast<int>(i));
        }
        EXPECT_EQ(bySql, inMemory) << text << " as " << condition;
    }
    EXPECT_EQ(work.exec("SELECT count(*) FROM rooms")[0][0].as<int>(),
              static_cast<int>(rooms.size()));
}

TEST_F(FleetProcessTest, MatchmakingFillsRoomsAcrossServersAndADeadServerDropsOut) {
    for (int i = 0; i < 3; ++i) {
        servers.push_back(StartServer(directory));
        ASSERT_FALSE(servers.back().address.empty()) << "server " << i << " did not start";
    }

    // One room per server first: each create lands on the least loaded server, its own.
    std::vector<std::unique_ptr<ChildProcess>> creators;
    std::set<std::string> rooms;
    for (const Server& s : servers) {
        creators.push_back(Probe({"--server", s.address, "--name", "host", "--create",
                                  "--max-players", "8", "--props", "C0=1", "--seconds", "60"}));
        auto joined = creators.back()->Await("joined", 15);
        ASSERT_TRUE(joined) << "no room created on " << s.address;
        EXPECT_EQ((*joined)["server"], s.address);
        rooms.insert((*joined)["room"].get<std::string>());
    }
    ASSERT_EQ(rooms.size(), 3u) << "room names are unique fleet-wide";

    // 21 probes at once, on every server in turn, trying again after refusals.
    std::vector<Matchmaker> probes(21);
    const auto start = [&](Matchmaker& m) {
        ++m.attempts;
        m.process = Probe(
            {"--server", m.server, "--name", "probe", "--filter", "C0 = 1", "--seconds", "30"});
    };
    for (size_t i = 0; i < probes.size(); ++i) {
        probes[i].server = servers[i % 3].address;
        start(probes[i]);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(40);
    size_t joined = 0;
    while (joined < probes.size() && Clock::now() < deadline) {
        for (Matchmaker& m : probes) {
            if (m.joined) continue;
            auto line = m.process->ReadLine(0.05);
            if (!line) continue;
            const json event = json::parse(*line, nullptr, false);
            if (event.value("event", "") == "joined") {
                m.joined = event;
                ++joined;
            } else if (event.value("event", "") == "error") {
                m.process->Wait(5);
                start(m);
            }
        }
    }
    ASSERT_EQ(joined, probes.size()) << "not every probe found a place in time";
    std::map<std::string, int> members;
    std::map<std::string, std::set<std::string>> serversOfRoom;
    int redirected = 0;
    for (const Matchmaker& m : probes) {
        const std::string room = (*m.joined)["room"];
        ++members[room];
        serversOfRoom[room].insert((*m.joined)["server"].get<std::string>());
        redirected += (*m.joined)["server"] != m.server ? 1 : 0;
    }
    EXPECT_EQ(members.size(), 3u);
    for (const auto& [room, count] : members) {
        EXPECT_TRUE(rooms.count(room)) << room;
        EXPECT_EQ(count, 7) << room << ": the host and seven probes fill it, no more";
        EXPECT_EQ(serversOfRoom[room].size(), 1u) << room << " lives on one server";
    }
    EXPECT_GT(redirected, 0) << "some probes were sent to another server";

    // The metrics of the fleet tell the same story: the scrapes are published a few times a
    // second and the directory's counters follow its answers.
    std::map<std::string, double> fleet;
    const char* const series[] = {
        "quillet_roomd_redirects_sent_total{kind=\"join_random\"}",
        "quillet_roomd_redirects_followed_total",
        "quillet_roomd_directory_requests_total{kind=\"join_random\",outcome=\"elsewhere\"}",
        "quillet_roomd_directory_requests_total{kind=\"place_room\",outcome=\"here\"}",
        "quillet_roomd_directory_request_seconds_count",
        "quillet_roomd_seat_reservations_total{event=\"granted\"}",
        "quillet_roomd_seat_reservations_total{event=\"consumed\"}",
        "quillet_roomd_directory_heartbeat_failures_total",
    };
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string error;
        for (const char* name : series) fleet[name] = FleetSum(servers, name, error);
        ASSERT_EQ(error, "");
        // Each server publishes its own scrape on its own beat: read again until the servers'
        // figures have all caught up with what the probes saw.
        if (fleet[series[0]] >= redirected && fleet[series[1]] >= redirected &&
            fleet[series[2]] >= fleet[series[0]] && fleet[series[3]] >= 3 &&
            fleet[series[4]] >= fleet[series[2]] + fleet[series[3]] &&
            fleet[series[5]] >= fleet[series[0]] && fleet[series[6]] >= redirected &&
            fleet[series[6]] <= fleet[series[5]])
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_GE(fleet[series[0]], redirected) << "every redirected probe was sent by one server";
    EXPECT_GE(fleet[series[1]], redirected) << "and arrived at another with its seat";
    EXPECT_GE(fleet[series[2]], fleet[series[0]]) << "each redirect is a directory answer";
    EXPECT_EQ(fleet[series[3]], 3) << "the three rooms were placed where they were asked";
    EXPECT_GE(fleet[series[4]], fleet[series[2]] + fleet[series[3]]);
    EXPECT_GE(fleet[series[5]], fleet[series[0]]) << "a seat for each redirect";
    EXPECT_GE(fleet[series[6]], redirected) << "each arrival used its seat";
    EXPECT_LE(fleet[series[6]], fleet[series[5]]);
    EXPECT_EQ(fleet[series[7]], 0);

    // A room by name from another server, and a full one refused as full.
    auto named = Probe({"--server", servers[0].address, "--name", "named", "--create",
                        "--max-players", "8", "--props", "C0=2", "--seconds", "60"});
    auto namedJoined = named->Await("joined", 15);
    ASSERT_TRUE(namedJoined);
    const std::string namedRoom = (*namedJoined)["room"];
    const std::string host = (*namedJoined)["server"];
    const std::string other = host == servers[1].address ? servers[2].address : servers[1].address;
    // The other servers hear of the newest members at their next heartbeats; a loaded machine
    // may take a few of them. A probe that matches nothing reads the count where it connects.
    int online = 0;
    for (int attempt = 0; attempt < 10 && online < 3 + 21 + 1 + 1; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a heartbeat goes by
        auto counter = Probe({"--server", other, "--filter", "C0 = 99", "--seconds", "1"});
        auto connected = counter->Await("connected", 15);
        ASSERT_TRUE(connected);
        online = (*connected)["players_online"].get<int>();
    }
    EXPECT_GE(online, 3 + 21 + 1 + 1) << "players online count the whole fleet";
    auto byName = Probe({"--server", other, "--join", namedRoom, "--seconds", "60"});
    auto byNameJoined = byName->Await("joined", 15);
    ASSERT_TRUE(byNameJoined) << "no join by name across servers";
    EXPECT_EQ((*byNameJoined)["room"], namedRoom);
    EXPECT_EQ((*byNameJoined)["server"], host);
    EXPECT_EQ((*byNameJoined)["members"], json::array({1, 2}));
    const std::string fullRoom = (*probes[0].joined)["room"];
    const std::string fullHost = (*probes[0].joined)["server"];
    const std::string elsewhere =
        fullHost == servers[0].address ? servers[1].address : servers[0].address;
    auto full = Probe({"--server", elsewhere, "--join", fullRoom, "--seconds", "1"});
    auto refused = full->Await("error", 15);
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["code"], 11) << "GameFull";

    // Another game version sees none of these rooms, on any server.
    for (const Server& s : servers) {
        auto stranger = Probe(
            {"--server", s.address, "--version", "2", "--filter", "C0 = 2", "--seconds", "1"});
        auto none = stranger->Await("error", 15);
        ASSERT_TRUE(none);
        EXPECT_EQ((*none)["code"], 10) << "NoMatchFound";
    }

    // The server holding the named room dies without a word: within its expiry its rooms are
    // gone from matchmaking and from joins by name everywhere.
    for (Server& s : servers) {
        if (s.address == host) s.process->Signal(SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kExpiry + 0.5));
    for (const Server& s : servers) {
        if (s.address == host) continue;
        auto late = Probe({"--server", s.address, "--filter", "C0 = 2", "--seconds", "1"});
        auto none = late->Await("error", 15);
        ASSERT_TRUE(none) << "the dead server's room is still matched";
        EXPECT_EQ((*none)["code"], 10);
        auto lateByName = Probe({"--server", s.address, "--join", namedRoom, "--seconds", "1"});
        auto gone = lateByName->Await("error", 15);
        ASSERT_TRUE(gone);
        EXPECT_EQ((*gone)["code"], 13) << "GameDoesNotExist";
    }
}

// A hidden room across the fleet: no server's join-random takes it, any server sends a join by
// its name there, and once its master shows it the directory matches it again.
TEST_F(FleetProcessTest, AHiddenRoomIsJoinedByNameOnlyFromEveryServerUntilItsMasterShowsIt) {
    for (int i = 0; i < 2; ++i) {
        servers.push_back(StartServer(directory));
        ASSERT_FALSE(servers.back().address.empty()) << "server " << i << " did not start";
    }
    const std::string& home = servers[0].address;
    constexpr double kShowAfter = 12;  // time enough for the hidden checks on a loaded machine
    auto host = Probe({"--server", home, "--name", "host", "--create", "--invisible", "--props",
                       "C0=5", "--seconds", "60", "--show-after", std::to_string(kShowAfter)});
    auto created = host->Await("joined", 15);
    ASSERT_TRUE(created);
    ASSERT_EQ((*created)["server"], home);
    EXPECT_EQ((*created)["visible"], false);
    const std::string room = (*created)["room"];
    const auto shownAt = Clock::now() + std::chrono::duration<double>(kShowAfter);
    // The directory hears of the room a moment after its creation.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    struct Case {
        std::string door;
        std::vector<std::string> args;
        int refusal;  // 0: joined
    };
    const Case cases[] = {
        {home, {"--filter", "C0 = 5"}, 10},  // NoMatchFound
        {servers[1].address, {"--filter", "C0 = 5"}, 10},
        {servers[1].address, {"--filter", ""}, 10},
        {servers[1].address, {"--join", room}, 0},
        {home, {"--join", room}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--server", c.door, "--seconds", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto probe = Probe(args);
        auto line = probe->Await(c.refusal ? "error" : "joined", 15);
        ASSERT_TRUE(line) << c.door << " " << c.args.back();
        if (c.refusal) {
            EXPECT_EQ((*line)["code"], c.refusal) << c.door << " " << c.args.back();
        } else {
            EXPECT_EQ((*line)["room"], room);
            EXPECT_EQ((*line)["server"], home) << "sent to the server holding it";
            auto hidden = probe->Await("visible_changed", 15);  // follows the join answer
            ASSERT_TRUE(hidden) << c.door << " " << c.args.back();
            EXPECT_EQ((*hidden)["visible"], false);
        }
        probe->Wait(10);
    }
    ASSERT_LT(Clock::now(), shownAt) << "the hidden checks ran after the room was shown";

    // Shown: the other server's join-random finds it once the directory has the change.
    auto shown = host->Await("shown", kShowAfter + 15);
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["code"], 0);
    std::optional<json> found;
    for (int attempt = 0; attempt < 20 && !found; ++attempt) {
        auto probe =
            Probe({"--server", servers[1].address, "--filter", "C0 = 5", "--seconds", "1"});
        while (auto line = probe->ReadLine(15)) {
            const json event = json::parse(*line, nullptr, false);
            if (event.value("event", "") == "joined") found = event;
            if (event.value("event", "") == "joined" || event.value("event", "") == "error") break;
        }
        probe->Wait(10);
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(found) << "the shown room is never matched";
    EXPECT_EQ((*found)["room"], room);
    EXPECT_EQ((*found)["server"], home);
    EXPECT_EQ((*found)["visible"], true);
}

// The game's own clients through a region of two doors: quillet-sim's sixteen machines take the
// doors in turn and matchmaking alone brings them into two full rooms, one on each server.
// A room takes joins until half its fight has gone by, and its eight members come one after
// another, each through the lobby's fade and a connection (a little over a second each, more on
// a loaded machine): a fight of 40 s keeps the room open for 20 s, twice what they need.
TEST_F(FleetProcessTest, SixteenSimulatedClientsThroughTwoDoorsMeetInTwoFullRooms) {
    for (int i = 0; i < 2; ++i) {
        servers.push_back(StartServer(directory));
        ASSERT_FALSE(servers.back().address.empty()) << "server " << i << " did not start";
    }
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("fleet-sim-" + std::to_string(getpid()) + ".json"))
                                 .string();
    ChildProcess sim(Binary("quillet-sim"),
                     {"--clients", "16", "--room", servers[0].address + "," + servers[1].address,
                      "--fight-seconds", "40", "--json", path, "--timeout", "150"});
    ASSERT_EQ(sim.Wait(170), 0) << "not every client played and came back";
    std::ifstream in(path);
    const json summary = json::parse(in, nullptr, false);
    std::filesystem::remove(path);
    ASSERT_FALSE(summary.is_discarded());
    ASSERT_EQ(summary["machines"].size(), 16u);
    std::map<std::string, int> members;
    std::map<std::string, size_t> together;  // the most standings one member saw at once
    for (const auto& m : summary["machines"]) {
        const std::string room = m["room"];
        ++members[room];
        // Taken as each leaves: on a loaded machine a member may see another gone already.
        together[room] = std::max(together[room], m["final_standings"].size());
        EXPECT_TRUE(m["returned_to_lobby"].get<bool>());
    }
    std::string rooms;
    for (const auto& [room, count] : members) rooms += " " + room + ": " + std::to_string(count);
    ASSERT_EQ(members.size(), 2u) << "members by room:" << rooms;
    for (const auto& [room, count] : members) {
        EXPECT_EQ(count, 8) << room;
        EXPECT_EQ(together[room], 8u) << room << ": its match was played by a full room";
    }

    // One room was made on each server, and clients crossed from the door they took to the
    // server of their room.
    std::string error;
    for (const Server& s : servers) {
        EXPECT_EQ(Scraped(s,
                          "quillet_roomd_directory_requests_total{kind=\"place_room\","
                          "outcome=\"here\"}",
                          error),
                  1)
            << s.address;
    }
    EXPECT_GT(FleetSum(servers, "quillet_roomd_redirects_followed_total", error), 0);
    EXPECT_EQ(error, "");
}

}  // namespace
