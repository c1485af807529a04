// quillet-sim as a tester runs it: on the in-process server, and against a real quillet-roomd.
#include <cstdio>
#include <fstream>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/ChildProcess.h"

namespace quillet {
namespace {

using test::ChildProcess;
using test::ExecutablePath;

// The third argument turns off the parser's exceptions, so an absent or malformed file gives a
// discarded value instead of a throw. A caller can test for that with is_discarded before it
// indexes the result.
nlohmann::json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

// The process id keeps two test processes that run at once from writing the same file. Within one
// process only the name tells files apart, so each summary that has to exist alongside another
// needs its own name. Nothing is created here: the simulator writes the file and the test removes
// it.
std::string TempFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            (name + "-" + std::to_string(getpid()) + ".json"))
        .string();
}

TEST(SimProcess, TwoClientsMeetPlayAndReturnAgainstARealRoomServer) {
    // Port 0 leaves the choice of a free port to the system, so the address can only be learnt
    // from the line the server prints. The server therefore has to be up and read from before the
    // simulator starts.
    ChildProcess server(ExecutablePath("quillet-roomd"),
                        {"--port", "0", "--log-level", "warning", "--admission-lag-ms", "0"});
    ASSERT_TRUE(server.started());
    auto listening = server.ReadLine(10);
    ASSERT_TRUE(listening);
    // A reverse search limited to position 0 can match only at the very start, which makes this a
    // prefix test. The next statement relies on it when it cuts off those 13 characters and keeps
    // the rest as the address.
    ASSERT_EQ(listening->rfind("listening on ", 0), 0u) << *listening;
    std::string address = listening->substr(std::string("listening on ").size());

    std::string json = TempFile("sim-room");
    ChildProcess sim(ExecutablePath("quillet-sim"),
                     {"--clients", "2", "--room", address, "--fight-seconds", "8", "--json", json,
                      "--timeout", "90"});
    ASSERT_TRUE(sim.started());
    // The wait of 120 is longer than the 90 passed as --timeout, so a stuck run can end by its own
    // limit and give its own exit status first.
    ASSERT_EQ(sim.Wait(120), 0);
    nlohmann::json summary = ReadJson(json);
    ASSERT_FALSE(summary.is_discarded());
    ASSERT_EQ(summary["machines"].size(), 2u);
    EXPECT_EQ(summary["machines"][0]["room"], summary["machines"][1]["room"]);
    for (auto& m : summary["machines"]) {
        EXPECT_TRUE(m["returned_to_lobby"].get<bool>());
        EXPECT_NE(std::find(m["phases"].begin(), m["phases"].end(), "ENDING"), m["phases"].end());
    }
    std::remove(json.c_str());
    // The server must turn SIGTERM into an ordinary exit with status 0 within the wait.
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10), 0);
}

TEST(SimProcess, TheSameArgumentsGiveTheSameRunAndBadOnesExitWithTwo) {
    std::string a = TempFile("sim-a"), b = TempFile("sim-b");
    // The runs go one after the other with identical arguments apart from the output path, so any
    // difference between the summaries comes from the simulation itself.
    for (const auto& path : {a, b}) {
        ChildProcess sim(ExecutablePath("quillet-sim"), {"--clients", "2", "--seed", "7",
                                                         "--fight-seconds", "20", "--json", path});
        ASSERT_EQ(sim.Wait(120), 0);
    }
    nlohmann::json ja = ReadJson(a), jb = ReadJson(b);
    // Real elapsed time differs from run to run even when the simulated match is identical, so it
    // is taken out before the comparison.
    ja.erase("wall_seconds");
    jb.erase("wall_seconds");
    EXPECT_EQ(ja, jb);
    std::remove(a.c_str());
    std::remove(b.c_str());

    ChildProcess bad(ExecutablePath("quillet-sim"), {"--mode", "chess"});
    EXPECT_EQ(bad.Wait(10), 2);
}

TEST(SimProcess, ATeamMatchOfThreeClientsEndsWithTheSameStandingsEverywhere) {
    std::string path = TempFile("sim-team");
    ChildProcess sim(ExecutablePath("quillet-sim"),
                     {"--clients", "3", "--mode", "team", "--fight-seconds", "60", "--json", path});
    ASSERT_EQ(sim.Wait(150), 0);
    nlohmann::json summary = ReadJson(path);
    std::remove(path.c_str());
    ASSERT_EQ(summary["machines"].size(), 3u);
    // Rows are matched by (member, character): bot names are drawn on each machine.
    auto keyed = [](const nlohmann::json& rows) {
        // Keying by the pair makes the comparison independent of row order as well. Two rows with
        // the same pair would collapse into one entry, so the size check of 8 below also shows
        // that the pairs are distinct.
        std::map<std::pair<int, int>, nlohmann::json> out;
        for (auto& r : rows)
            out[{r["member_id"].get<int>(), r["character_id"].get<int>()}] = {
                r["kills"], r["deaths"], r["assists"], r["team"]};
        return out;
    };
    auto first = keyed(summary["machines"][0]["final_standings"]);
    EXPECT_EQ(first.size(), 8u);
    // Without a kill somewhere, the machines could agree simply because every score was still
    // zero.
    int kills = 0;
    for (auto& [k, v] : first) kills += v[0].get<int>();
    EXPECT_GT(kills, 0);
    for (auto& m : summary["machines"]) {
        EXPECT_TRUE(m["returned_to_lobby"].get<bool>());
        EXPECT_EQ(keyed(m["final_standings"]), first);
        EXPECT_GT(m["kill_feed_lines"].get<int>(), 0);
    }
}

TEST(SimProcess, AClientCutForTenSecondsComesBackToItsMatchWithItsScore) {
    std::string path = TempFile("sim-drop");
    ChildProcess sim(ExecutablePath("quillet-sim"),
                     {"--clients", "3", "--mode", "team", "--seed", "3", "--fight-seconds", "60",
                      "--drop", "2:20:10", "--json", path});
    ASSERT_EQ(sim.Wait(150), 0);
    nlohmann::json summary = ReadJson(path);
    std::remove(path.c_str());
    ASSERT_EQ(summary["machines"].size(), 3u);
    // This has to stay a reference into the summary: the loop at the end recognises the dropped
    // machine by comparing addresses, which a copy would defeat. Index 1 is the client that --drop
    // calls 2, counting from one.
    auto& dropped = summary["machines"][1];
    EXPECT_EQ(dropped["drops"], 1);
    EXPECT_EQ(dropped["rejoined"], 1) << "back in its place, not in the lobby";
    const int member = dropped["member_id"].get<int>();
    auto keyed = [](const nlohmann::json& rows) {
        std::map<std::pair<int, int>, nlohmann::json> out;
        for (auto& r : rows)
            out[{r["member_id"].get<int>(), r["character_id"].get<int>()}] = {
                r["kills"], r["deaths"], r["assists"], r["team"]};
        return out;
    };
    // Its hero's score from before the cut is kept, and there was one to keep.
    auto atDrop = keyed(dropped["standings_at_drop"]);
    auto final = keyed(dropped["final_standings"]);
    // The hero is character 0 of its member. The assertion comes first because at() throws on a
    // key that isn't there.
    ASSERT_TRUE(atDrop.count({member, 0})) << dropped["standings_at_drop"].dump();
    const auto& before = atDrop.at({member, 0});
    // Both numbers must be above zero, or a score wiped by the cut would still pass the "not less
    // than before" checks below.
    EXPECT_GT(before[0].get<int>(), 0) << "kills before the cut";
    EXPECT_GT(before[1].get<int>(), 0) << "deaths before the cut";
    ASSERT_TRUE(final.count({member, 0}));
    const auto& after = final.at({member, 0});
    EXPECT_GE(after[0].get<int>(), before[0].get<int>());
    EXPECT_GE(after[1].get<int>(), before[1].get<int>());
    // The sum is compared because either a kill or a death proves further play. With 2 kills and 1
    // death before, and 2 and 2 after, neither count fell and 4 is greater than 3.
    EXPECT_GT(after[0].get<int>() + after[1].get<int>(),
              before[0].get<int>() + before[1].get<int>())
        << "it played on once back";
    EXPECT_EQ(final.at({member, 0})[3], before[3]) << "its team is untouched";
    auto first = keyed(summary["machines"][0]["final_standings"]);
    EXPECT_EQ(first.size(), 8u);
    for (auto& m : summary["machines"]) {
        EXPECT_EQ(m["room"], summary["machines"][0]["room"]) << "everybody ends in the same room";
        // Both sides must be true for the dropped machine and false for the others, so its member
        // id is shared with nobody.
        EXPECT_EQ(m["member_id"].get<int>() == member, &m == &dropped);
        EXPECT_TRUE(m["returned_to_lobby"].get<bool>());
        EXPECT_EQ(keyed(m["final_standings"]), first);
        // While it was away nobody aimed at its hero and nothing it had changed.
        EXPECT_EQ(m["away_targeted_frames"], 0);
        EXPECT_EQ(m["away_character_changes"], 0);
    }
}

TEST(SimProcess, AnIoMatchOfOneAutoplayedHeroAndSevenBotsHasKillsAndBeads) {
    std::string path = TempFile("sim-io");
    // Never revived, the hero leaves at its first death: scripted late, so the fight runs long.
    ChildProcess sim(ExecutablePath("quillet-sim"),
                     {"--clients", "1", "--mode", "io", "--fight-seconds", "120", "--io-revive",
                      "never", "--io-deaths", "100", "--json", path});
    ASSERT_EQ(sim.Wait(150), 0);
    nlohmann::json summary = ReadJson(path);
    std::remove(path.c_str());
    ASSERT_EQ(summary["machines"].size(), 1u);
    const auto& m = summary["machines"][0];
    EXPECT_TRUE(m["left_early"].get<bool>());
    // The hero leaves at its scripted death at 100, and 12 more seconds are allowed for the way
    // out. The limit of 112 stays below the 120 of the fight, so a run that lasted to the end
    // would fail.
    EXPECT_LE(summary["sim_seconds"].get<double>(), 100.0 + 12.0);
    int kills = 0, heroBeads = 0;
    for (auto& r : m["final_standings"]) {
        kills += r["kills"].get<int>();
        if (r["character_id"].get<int>() == 0) heroBeads = r["beads"].get<int>();
    }
    EXPECT_GT(kills, 0);
    EXPECT_GE(heroBeads, 10);  // past the first level's goal
    EXPECT_TRUE(m["returned_to_lobby"].get<bool>());
}

TEST(SimProcess, AnIoHeroThatDiesTwiceRevivesOnceLeavesAndIsPaidForItsResult) {
    std::string path = TempFile("sim-io-deaths");
    ChildProcess sim(ExecutablePath("quillet-sim"),
                     {"--clients", "1", "--mode", "io", "--io-deaths", "20,40", "--json", path});
    ASSERT_EQ(sim.Wait(150), 0);
    nlohmann::json summary = ReadJson(path);
    std::remove(path.c_str());
    const auto& m = summary["machines"][0];
    // The 30-minute fight ends for this player at its second death, through the menu.
    EXPECT_LT(summary["sim_seconds"].get<double>(), 120.0);
    EXPECT_TRUE(m["left_early"].get<bool>());
    // Leaving through the menu skips the ENDING phase that a match played to its end goes through.
    EXPECT_EQ(m["phases"], nlohmann::json::array({"FIGHTING"}));
    // The -1 marks a row that was never found. If the hero has no row, the deaths check fails, so
    // two missing rows can't pass as equal scores.
    int heroScore = -1, heroDeaths = -1;
    for (auto& r : m["final_standings"])
        if (r["character_id"].get<int>() == 0) {
            heroScore = r["score"].get<int>();
            heroDeaths = r["deaths"].get<int>();
        }
    EXPECT_GE(heroDeaths, 2);  // the two it was given, and any a bot dealt on the way
    // The result saved at the last opening of the menu is what the lobby reported and paid.
    int savedScore = -1;
    for (auto& row : m["result"])
        if (row["isMine"].get<bool>()) savedScore = row["score"].get<int>();
    EXPECT_EQ(savedScore, heroScore);
    EXPECT_GT(m["reward_coins"].get<int>(), 0);
    EXPECT_TRUE(m["returned_to_lobby"].get<bool>());
}

TEST(SimProcess, EachMatchReportRaisesTheCoinsOfEveryMachine) {
    std::string path = TempFile("sim-coins");
    ChildProcess sim(ExecutablePath("quillet-sim"),
                     {"--clients", "2", "--mode", "f4a", "--fight-seconds", "30", "--matches", "2",
                      "--json", path});
    ASSERT_EQ(sim.Wait(170), 0);
    nlohmann::json summary = ReadJson(path);
    std::remove(path.c_str());
    ASSERT_EQ(summary["machines"].size(), 2u);
    for (auto& m : summary["machines"]) {
        const auto& reports = m["reports"];
        ASSERT_EQ(reports.size(), 2u) << m.dump();
        // A negative value means there is no earlier report yet, so the link between matches is
        // checked from the second one on. For example, 100 coins and a reward of 30 give 130, and
        // the next report must start at 130.
        int previousAfter = -1;
        for (auto& r : reports) {
            const int before = r["coins_before"].get<int>(), after = r["coins_after"].get<int>();
            EXPECT_GT(r["reward_coin"].get<int>(), 0);
            EXPECT_EQ(after - before, r["reward_coin"].get<int>());
            // Nothing spends coins between the matches.
            if (previousAfter >= 0) {
                EXPECT_EQ(before, previousAfter);
            }
            previousAfter = after;
        }
        // The machine's top-level coin fields hold the figures of its latest report, not a total
        // over both matches.
        EXPECT_EQ(m["coins_before"], reports[1]["coins_before"]);
        EXPECT_EQ(m["coins_after"], reports[1]["coins_after"]);
        EXPECT_EQ(m["reward_coin"], reports[1]["reward_coin"]);
    }
}

}  // namespace
}  // namespace quillet
