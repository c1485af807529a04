// roomd-load: rooms of eight clients relaying remote calls through a running quillet-roomd (or,
// with --relay, plain datagrams through bench/udp-relay), measuring one-way relay latency and
// delivery, and the server's CPU time and memory. Given a fleet's doors, a room's clients enter
// by different ones and matchmaking brings them together; beside the rooms, matchmaking
// requests at a steady rate are timed.
#include <enet/enet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "MatchmakingLoad.h"
#include "RelayLoad.h"
#include "RoomLoad.h"
#include "common/ProcessStats.h"

namespace {

using namespace quillet::bench;

// Takes an absolute time on the MonotonicMicros clock and returns at once when it has passed. A
// caller stepping through fixed times therefore doesn't drift: a slow step only shortens the next
// sleep.
void SleepUntil(int64_t micros) {
    const int64_t now = MonotonicMicros();
    if (micros > now) std::this_thread::sleep_for(std::chrono::microseconds(micros - now));
}

}  // namespace

// The main thread coordinates: it checks the arguments, starts the workers, waits for rooms to
// fill, publishes the phase times through LoadShared, samples CPU and memory around the measured
// window, then joins and reports. Arguments refused after parsing exit with 2, a failed ENet start
// or no ready room with 1.
int main(int argc, char** argv) {
    CLI::App app{"roomd-load: load generator for quillet-roomd (loopback only)"};
    RoomLoadConfig config;
    std::string server = "127.0.0.1:5055";
    double warmup = 10, seconds = 30;
    int threads = 4;
    std::vector<int> serverPids;
    MatchmakingConfig matchmaking;
    std::string jsonFile;
    bool row = false;
    bool relay = false;
    app.add_option("--server", server,
                   "HOST:PORT of the room server, or HOST:PORT,PORT,... the doors of a fleet")
        ->capture_default_str();
    app.add_option("--matchmaking-rate", matchmaking.rate,
                   "join-random requests a second over every door, timed (0: none)")
        ->check(CLI::Range(0.0, 10000.0))
        ->capture_default_str();
    app.add_option("--matchmaking-probes", matchmaking.probes,
                   "connections that make the matchmaking requests in turn")
        ->check(CLI::Range(1, 30))
        ->capture_default_str();
    app.add_option("--rooms", config.rooms, "rooms of eight clients")
        ->check(CLI::Range(1, 4000))
        ->capture_default_str();
    app.add_option("--hz", config.hz, "calls per client per second")
        ->check(CLI::Range(0.1, 1000.0))
        ->capture_default_str();
    app.add_option("--payload", config.payloadBytes, "payload bytes per call (at least 24)")
        ->check(CLI::Range(24, 4096))
        ->capture_default_str();
    app.add_option("--warmup", warmup, "seconds of sending before measuring")
        ->check(CLI::Range(0.0, 600.0))
        ->capture_default_str();
    app.add_option("--seconds", seconds, "seconds measured")
        ->check(CLI::Range(0.5, 3600.0))
        ->capture_default_str();
    app.add_option("--threads", threads, "client threads, one ENet host each")
        ->check(CLI::Range(1, 256))
        ->capture_default_str();
    app.add_option("--poll-us", config.pollMicros,
                   "microseconds a client thread sleeps between polls; 0: it sleeps on its "
                   "socket and the server's every send wakes it")
        ->check(CLI::Range(0, 5000))
        ->capture_default_str();
    app.add_option("--ramp-seconds", config.rampSeconds,
                   "rooms start forming one after another over this long while the formed ones "
                   "already send; the measurement begins when the ramp is over (0: all at once)")
        ->check(CLI::Range(0.0, 600.0))
        ->capture_default_str();
    app.add_option("--room-offset", config.roomOffset, "number of the first room")
        ->check(CLI::Range(0, 1 << 24))
        ->capture_default_str();
    app.add_option("--setup-timeout", config.setupTimeout, "seconds for every room to fill")
        ->check(CLI::Range(1.0, 600.0))
        ->capture_default_str();
    app.add_option("--server-pid", serverPids,
                   "the server's process id, for CPU and memory (repeatable: a fleet's summed)");
    app.add_option("--json", jsonFile, "write the result as JSON here");
    app.add_flag("--relay", relay,
                 "drive bench/udp-relay with plain datagrams instead of quillet-roomd");
    app.add_flag("--row", row,
                 "print one table row (rooms users cpu messages/cpu-s p50 p99 delivery rss) "
                 "instead of the JSON, and with matchmaking a second (matchmaking p50 p99 "
                 "answered asked)");
    // Returns from main on a parse error or --help, so the code below can rely on the ranges
    // checked above, such as at least one room and one thread.
    CLI11_PARSE(app, argc, argv);

    const auto colon = server.rfind(':');
    if (colon == std::string::npos) {
        std::fprintf(stderr, "roomd-load: --server must be HOST:PORT\n");
        return 2;
    }
    const auto firstColon = server.find(':');
    config.host = server.substr(0, firstColon);
    {
        // HOST:PORT[,PORT...] or HOST:PORT[,HOST:PORT...] on the one host.
        std::string rest = server.substr(firstColon + 1);
        size_t at = 0;
        // The bound is <= so that a trailing comma is refused: "5055," has size 5, the second pass
        // starts at 5 and finds an empty door. For "5055,5056" the last pass leaves at = 10, past
        // the size of 9, and the loop ends.
        while (at <= rest.size()) {
            size_t comma = rest.find(',', at);
            if (comma == std::string::npos) comma = rest.size();
            std::string door = rest.substr(at, comma - at);
            if (const auto c = door.rfind(':'); c != std::string::npos) {
                if (door.substr(0, c) != config.host) {
                    std::fprintf(stderr, "roomd-load: every door must be on one host\n");
                    return 2;
                }
                door = door.substr(c + 1);
            }
            char* end = nullptr;
            const long port = std::strtol(door.c_str(), &end, 10);
            // A character left at end means the text isn't wholly a number. The range check keeps
            // the cast to uint16_t below from cutting the value, and also refuses the clamped
            // result strtol gives on overflow.
            if (door.empty() || *end != 0 || port < 1 || port > 65535) {
                std::fprintf(stderr, "roomd-load: --server wants HOST:PORT[,PORT...]\n");
                return 2;
            }
            config.doors.push_back(static_cast<uint16_t>(port));
            at = comma + 1;
        }
        // The loop above pushes a port or returns on every pass and runs at least once, so front()
        // exists.
        config.port = config.doors.front();
        // A single server is expressed by port alone: doors is non-empty only for a fleet, which
        // the --relay check below and the "doors" figure in the result depend on.
        if (config.doors.size() == 1) config.doors.clear();
    }
    if (relay && config.rampSeconds > 0) {
        std::fprintf(stderr, "roomd-load: --ramp-seconds is for quillet-roomd\n");
        return 2;
    }
    if (relay && !config.doors.empty()) {
        std::fprintf(stderr, "roomd-load: --relay takes one server\n");
        return 2;
    }
    if (config.host != "127.0.0.1" && config.host != "localhost") {
        std::fprintf(stderr, "roomd-load: load goes to loopback only (127.0.0.1)\n");
        return 2;
    }
    // Both accepted spellings become the numeric address, so nothing given this config depends on
    // how localhost resolves.
    config.host = "127.0.0.1";
    // Comes after the argument checks, so their early returns have nothing to undo, and before any
    // worker thread starts.
    if (enet_initialize() != 0) {
        std::fprintf(stderr, "roomd-load: ENet could not be initialised\n");
        return 1;
    }
    // No thread is left without a room: 3 rooms with 4 threads asked for run on 3.
    threads = std::min(threads, config.rooms);

    LoadShared shared;
    if (config.rampSeconds > 0) {
        // Formed rooms send from the start; nothing is measured before the ramp is over.
        const int64_t start = MonotonicMicros();
        shared.rampFrom = start;
        // The largest value keeps the window out of reach until the coordinator sets the real one.
        // With measureFrom left at 0, sends made during the ramp would already lie past its start.
        shared.measureFrom = std::numeric_limits<int64_t>::max();
        shared.measureUntil = std::numeric_limits<int64_t>::max();
        shared.sendFrom = start;
    }
    // Sized in full before the threads start, because each holds a reference to its own element
    // and growing the vector would move them. With one result per thread the counters need no
    // lock; they are read only after the joins.
    std::vector<WorkerResult> results(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    int first = config.roomOffset;
    for (int t = 0; t < threads; ++t) {
        // The remainder goes to the first threads, one room each: 25 rooms on 4 threads give 7, 6,
        // 6 and 6, starting at offsets 0, 7, 13 and 19 from roomOffset.
        const int rooms = config.rooms / threads + (t < config.rooms % threads ? 1 : 0);
        // The choice between the two functions requires them to have the same signature.
        // std::thread copies its arguments, hence the reference wrappers; config, shared and
        // results must outlive the joins below.
        workers.emplace_back(relay ? RunRelayWorker : RunRoomWorker, std::cref(config), first,
                             rooms, std::ref(shared), std::ref(results[static_cast<size_t>(t)]));
        first += rooms;
    }
    MatchmakingResult matchmade;
    std::thread matchmaker;
    if (matchmaking.rate > 0 && !relay)
        matchmaker = std::thread(RunMatchmakingLoad, std::cref(config), std::cref(matchmaking),
                                 std::ref(shared), std::ref(matchmade));

    const int64_t setupStart = MonotonicMicros();
    // The ramp's length is added because the last rooms only begin to form at its end: a 60 s
    // timeout with a 10 s ramp allows 70 s.
    const int64_t setupUntil =
        setupStart + static_cast<int64_t>((config.setupTimeout + config.rampSeconds) * 1e6);
    // Failed rooms count as settled, so the wait ends early once each room has either filled or
    // failed.
    while (shared.roomsReady + shared.roomsFailed < config.rooms && MonotonicMicros() < setupUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double setupSeconds = (MonotonicMicros() - setupStart) / 1e6;
    // Read once, so that the users reported and the exit code rest on the same number even if
    // another room fills after the timeout.
    const int ready = shared.roomsReady;
    std::fprintf(stderr, "roomd-load: %d of %d rooms ready in %.1f s\n", ready, config.rooms,
                 setupSeconds);

    // A fleet's figures are its servers' summed.
    const auto sample = [&]() -> std::optional<ProcessSample> {
        ProcessSample sum{};
        for (int pid : serverPids) {
            const auto one = SampleProcess(pid);
            // One process that can't be sampled voids the whole sum, since a partial sum would
            // make the difference between two samples meaningless.
            if (!one) return std::nullopt;
            sum.cpuSeconds += one->cpuSeconds;
            sum.rssMb += one->rssMb;
        }
        return sum;
    };
    // With no process ids the lambda would return a sum of zeros rather than nothing, so this flag
    // keeps the server's figures out of the result.
    const bool sampled = !serverPids.empty();
    std::optional<ProcessSample> before, after, loadBefore, loadAfter;
    double rssMax = 0;
    if (ready > 0) {
        // The 100 ms lead gives the workers time to see the new times before the first one
        // arrives. With the default 10 s warm-up, 30 s measured and 2 s drain, measuring runs from
        // 10.1 to 40.1 s after now and stopAt is at 42.1 s.
        const int64_t from = MonotonicMicros() + 100'000;
        const int64_t measureFrom = from + static_cast<int64_t>(warmup * 1e6);
        // The end is stored before the start: during a ramp measureFrom is still at its maximum
        // here, so no send can fall into a half-set window.
        shared.measureUntil = measureFrom + static_cast<int64_t>(seconds * 1e6);
        shared.measureFrom = measureFrom;
        // Stored after the window, so a worker that sees it also finds the window set. With a ramp
        // the formed rooms are already sending and the value must stay as it is.
        if (config.rampSeconds <= 0) shared.sendFrom = from;
        shared.stopAt = shared.measureUntil + static_cast<int64_t>(config.drainSeconds * 1e6);
        SleepUntil(shared.measureFrom);
        if (sampled) before = sample();
        // The load's own process is sampled even when no server process id was given.
        loadBefore = SampleProcess(getpid());
        // Memory is sampled once a second strictly inside the window, at 1 to 29 s of a 30 s one;
        // the end is left to the sample after the loop. A window of a second or less has no inner
        // samples.
        for (int64_t t = shared.measureFrom + 1'000'000; t < shared.measureUntil; t += 1'000'000) {
            SleepUntil(t);
            if (sampled)
                if (auto s = sample()) rssMax = std::max(rssMax, s->rssMb);
        }
        SleepUntil(shared.measureUntil);
        if (sampled) after = sample();
        loadAfter = SampleProcess(getpid());
    } else {
        // No phase times are set on this path, so stopAt stays 0 and this flag is what tells the
        // threads to end before the joins.
        shared.abort = true;
    }
    for (auto& w : workers) w.join();
    if (matchmaker.joinable()) matchmaker.join();
    // Must follow both joins, because the threads use ENet until they return.
    enet_deinitialize();

    WorkerResult total;
    for (const auto& r : results) {
        // The histograms are merged and the quantiles taken from the whole, since percentiles of
        // separate threads can't be averaged into a correct one.
        total.latency.Merge(r.latency);
        total.callsSent += r.callsSent;
        total.expected += r.expected;
        total.delivered += r.delivered;
        total.unexpected += r.unexpected;
        total.redirects += r.redirects;
        total.refusedAsFull += r.refusedAsFull;
        total.shed += r.shed;
        // Keeps the first problem in thread order, which need not be the earliest in time.
        if (total.firstProblem.empty()) total.firstProblem = r.firstProblem;
    }
    nlohmann::json out;
    out["rooms"] = config.rooms;
    out["rooms_ready"] = ready;
    out["users"] = ready * config.membersPerRoom;
    out["hz"] = config.hz;
    out["payload"] = config.payloadBytes;
    out["seconds"] = seconds;
    out["setup_seconds"] = setupSeconds;
    out["server"] = relay ? "udp-relay" : "quillet-roomd";
    out["calls_sent"] = total.callsSent;
    out["deliveries_owed"] = total.expected;  // each call to the seven others
    out["delivered"] = total.delivered;
    out["delivery"] = total.expected ? double(total.delivered) / double(total.expected) : 0.0;
    // Latencies are recorded in microseconds and reported in milliseconds: 2500 becomes 2.5.
    out["p50_ms"] = total.latency.Quantile(0.50) / 1000.0;
    out["p99_ms"] = total.latency.Quantile(0.99) / 1000.0;
    out["p999_ms"] = total.latency.Quantile(0.999) / 1000.0;
    out["max_ms"] = total.latency.max() / 1000.0;
    out["problems"] = total.unexpected;
    out["doors"] = std::max<size_t>(1, config.doors.size());
    out["redirects"] = total.redirects;
    out["refused_as_full"] = total.refusedAsFull;
    out["members_shed"] = total.shed;
    // The same condition that started the matchmaking thread; without it the key is absent, which
    // the row output tests for.
    if (matchmaking.rate > 0 && !relay) {
        const LatencyHistogram& h = matchmade.latency;
        out["matchmaking"] = {{"rate", matchmaking.rate},
                              {"asked", matchmade.asked},
                              {"answered", h.count()},
                              {"here", matchmade.here},
                              {"redirected", matchmade.redirected},
                              {"refused", matchmade.refused},
                              {"unanswered", matchmade.unanswered},
                              {"problems", matchmade.problems},
                              {"p50_ms", h.Quantile(0.50) / 1000.0},
                              {"p99_ms", h.Quantile(0.99) / 1000.0},
                              {"max_ms", h.max() / 1000.0}};
        if (!matchmade.firstProblem.empty())
            out["matchmaking"]["first_problem"] = matchmade.firstProblem;
    }
    if (!total.firstProblem.empty()) out["first_problem"] = total.firstProblem;
    // The load's own CPU, in cores: near its cores' number, it is the load that falls behind.
    if (loadBefore && loadAfter)
        out["load_cpu_share"] = (loadAfter->cpuSeconds - loadBefore->cpuSeconds) / seconds;
    // Without both samples these keys are left out of the JSON, rather than written as zeros.
    if (before && after) {
        // cpuSeconds is a running total, so the difference is the window's use: 12 CPU seconds
        // over 30 s is a cpu_share of 0.4 cores, and with 200 users cpu_per_1000_users is 2.0.
        const double cpu = after->cpuSeconds - before->cpuSeconds;
        out["cpu_seconds"] = cpu;
        out["cpu_share"] = cpu / seconds;
        // The highest of the once-a-second samples and the closing one, not an average.
        out["rss_mb"] = std::max(rssMax, after->rssMb);
        out["relayed_per_cpu_second"] = cpu > 0 ? double(total.delivered) / cpu : 0.0;
        // What the server handled: the calls it read and the deliveries it passed on.
        out["messages_per_cpu_second"] =
            cpu > 0 ? double(total.callsSent + total.delivered) / cpu : 0.0;
        const int users = ready * config.membersPerRoom;
        if (users > 0) out["cpu_per_1000_users"] = cpu / seconds * 1000.0 / users;
    }
    const std::string text = out.dump(2);
    if (row) {
        // Keys that were left out print as 0, so the row keeps its eight columns whatever was
        // measured.
        std::printf("%d %d %.3f %.0f %.3f %.3f %.5f %.1f\n", config.rooms,
                    ready * config.membersPerRoom, out.value("cpu_share", 0.0),
                    out.value("messages_per_cpu_second", 0.0), out.value("p50_ms", 0.0),
                    out.value("p99_ms", 0.0), out.value("delivery", 0.0), out.value("rss_mb", 0.0));
        if (out.contains("matchmaking"))
            std::printf("matchmaking %.3f %.3f %llu %llu\n",
                        out["matchmaking"]["p50_ms"].get<double>(),
                        out["matchmaking"]["p99_ms"].get<double>(),
                        static_cast<unsigned long long>(matchmade.latency.count()),
                        static_cast<unsigned long long>(matchmade.asked));
    } else {
        std::printf("%s\n", text.c_str());
    }
    // Written in either output mode, so --row can be combined with a full JSON record.
    if (!jsonFile.empty()) std::ofstream(jsonFile) << text << "\n";
    // One ready room is enough for success; rooms that failed show only as the gap between rooms
    // and rooms_ready.
    return ready > 0 ? 0 : 1;
}
