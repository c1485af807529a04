// quillet-sim: headless rooms of clients, for tests, benchmarks and balance studies.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Simulator.h"
#include "engine/DataPaths.h"
#include "game/ai/AutoplayDriver.h"

// Parses and checks the command line, runs the simulator, then writes the JSON file and prints the
// table from the same summary. Exit code 0 means every client returned to the lobby, 1 that the
// run failed and 2 that the command line was wrong, so scripts can tell a bad call from a bad run.
int main(int argc, char** argv) {
    using namespace quillet;
    CLI::App app{"quillet-sim: headless rooms of Quillet clients"};
    SimulatorOptions o;
    std::string mode = "f4a", json, logLevel = "warning";
    int fightSeconds = 0;
    app.add_option("--clients", o.clients, "client machines (default 1)")->check(CLI::Range(1, 64));
    app.add_option("--mode", mode, "f4a, team or io (default f4a)")
        ->check(CLI::IsMember({"f4a", "team", "io"}));
    app.add_option("--seed", o.seed, "seed of the run (default 1)");
    app.add_option("--fight-seconds", fightSeconds,
                   "fight length; the room-closing margin shrinks with it")
        ->check(CLI::Range(1, 100000));
    app.add_option("--matches", o.matches, "matches each client plays (default 1)")
        ->check(CLI::Range(1, 1000));
    app.add_option("--room", o.room,
                   "HOST:PORT of a quillet-roomd (real time), or HOST:PORT,HOST:PORT,... the doors "
                   "of a region's fleet, taken by the clients in turn; default: in-process, "
                   "lockstep");
    app.add_option("--json", json, "write the JSON summary here");
    app.add_option("--timeout", o.timeoutSeconds, "wall-clock limit in seconds (default 600)")
        ->check(CLI::PositiveNumber);
    std::string ioRevive = "once", ioDeaths;
    app.add_option("--io-revive", ioRevive,
                   "io death menu: take the revive offer once a match (default) or never")
        ->check(CLI::IsMember({"never", "once"}));
    app.add_option("--io-deaths", ioDeaths,
                   "fight seconds T1,T2,... at which each hero dies for certain");
    std::vector<std::string> drops;
    app.add_option("--drop", drops,
                   "CLIENT:AT:SECONDS cuts a client's link AT seconds into its fight for SECONDS "
                   "(in-process server only; repeatable)");
    std::string adverts = "finished";
    app.add_option("--adverts", adverts,
                   "how adverts end: finished (default), skipped, failed or not-ready")
        ->check(CLI::IsMember({"finished", "skipped", "failed", "not-ready"}));
    std::string navMeshCache = "default";
    app.add_option("--navmesh-cache", navMeshCache,
                   "folder keeping baked navigation meshes between runs, or \"none\" (default: "
                   "navmesh/ in the user's cache folder)");
    app.add_option("--log-level", logLevel, "error, warning, info or debug")
        ->check(CLI::IsMember({"error", "warning", "info", "debug"}));
    // CLI11 also reports --help by throwing, with exit code 0. app.exit prints the text in either
    // case; real errors are folded into this program's own code 2 whatever number the library
    // gives them.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return e.get_exit_code() == 0 ? code : 2;
    }
    // The option's check has already limited the word to three values, so the last branch can only
    // be f4a.
    o.mode = mode == "team" ? GameplayModeType::TEAM_DEATHMATCH
             : mode == "io" ? GameplayModeType::F4A_IO
                            : GameplayModeType::F4A_DEATHMATCH;
    // The range check starts at 1, so 0 can only mean the option was not given. The optional then
    // stays empty and the simulator leaves the match's own times alone.
    if (fightSeconds > 0) o.fightSeconds = fightSeconds;
    o.ioRevives = ioRevive == "never" ? 0 : 1;
    if (!AutoplayDriver::ParseDeaths(ioDeaths, o.ioDeaths)) {
        std::fprintf(stderr, "quillet-sim: --io-deaths wants ascending seconds like 30,75\n");
        return 2;
    }
    // Drops are read after parsing because their client number is checked against the final
    // --clients value, wherever that stood on the command line.
    for (const std::string& d : drops) {
        SimDrop drop;
        char tail = 0;
        // The extra %c catches trailing text: "2:20:10" converts three fields and passes,
        // "2:20:10x" converts four and "2:20" only two, so both are refused. A start of 0 is
        // allowed, but the length must be above 0.
        if (std::sscanf(d.c_str(), "%d:%lf:%lf%c", &drop.client, &drop.at, &drop.seconds, &tail) !=
                3 ||
            drop.client < 1 || drop.client > o.clients || drop.at < 0 || drop.seconds <= 0) {
            std::fprintf(stderr,
                         "quillet-sim: --drop wants CLIENT:AT:SECONDS with a client of the run, "
                         "like 2:20:10\n");
            return 2;
        }
        o.drops.push_back(drop);
    }
    ParseLogLevel(logLevel, o.logLevel);
    // An empty folder means the meshes are kept in memory only. That is the result of "none", and
    // also of "default" when no cache folder is found. Any other word is taken as a path, so a
    // folder really called none has to be written as ./none.
    if (navMeshCache == "default") {
        std::filesystem::path home = DataPaths::CacheFolder();
        if (!home.empty()) o.navMeshCacheFolder = home / "navmesh";
    } else if (navMeshCache != "none") {
        o.navMeshCacheFolder = navMeshCache;
    }
    // Dereferenced without a test because the option admits only four words. A word added to that
    // list must also be known to ParseHouseAdvertMode.
    o.adverts = *ads::ParseHouseAdvertMode(adverts);

    Simulator sim(o);
    bool ok = sim.Run();
    // Taken whether or not the run succeeded, so a failed run still leaves its JSON and table to
    // look at.
    nlohmann::json summary = sim.Summary();
    if (!json.empty()) {
        std::ofstream out(json);
        out << summary.dump(2) << "\n";
    }
    std::printf("quillet-sim: %d client(s), mode %s, %s in %.1f s of play (%.1f s wall)\n",
                o.clients, mode.c_str(), ok ? "all returned to the lobby" : "FAILED",
                summary["sim_seconds"].get<double>(), summary["wall_seconds"].get<double>());
    // The keys must match what MachineObserver::Summary writes: a missing key read with get throws
    // a type error. The coin fields go through value instead, so a machine without them prints 0.
    for (auto& m : summary["machines"]) {
        std::printf("  member %d in %s: phases", m["member_id"].get<int>(),
                    m["room"].get<std::string>().c_str());
        for (auto& p : m["phases"]) std::printf(" %s", p.get<std::string>().c_str());
        std::printf(
            ", %zu kill feed lines, %d drop(s), %d rejoin(s), %s%s, coins %d -> %d (reward %d)\n",
            m["kill_feed_lines"].get<size_t>(), m["drops"].get<int>(), m["rejoined"].get<int>(),
            m["left_early"].get<bool>() ? "left early, " : "",
            m["returned_to_lobby"].get<bool>() ? "back in the lobby" : "not back",
            m.value("coins_before", 0), m.value("coins_after", 0), m.value("reward_coin", 0));
        for (auto& row : m["final_standings"])
            std::printf("    %-16s team %d  score %5d  kills %2d  deaths %2d  assists %2d\n",
                        row["name"].get<std::string>().c_str(), row["team"].get<int>(),
                        row["score"].get<int>(), row["kills"].get<int>(), row["deaths"].get<int>(),
                        row["assists"].get<int>());
    }
    // The reason goes to stderr, which keeps it out of a captured table.
    if (!ok) std::fprintf(stderr, "quillet-sim: %s\n", sim.error().c_str());
    return ok ? 0 : 1;
}
