// backend-load: players signing in and reporting matches against a running quillet-backendd
// over HTTP keep-alive, and (with --baseline-store) the same transactions made directly on a
// store in process, so that one run gives both rates and their ratio. Loopback only.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <httplib.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "PgCluster.h"
#include "common/LatencyHistogram.h"
#include "common/ProcessStats.h"
#include "server/backend/BackendCore.h"
#include "server/backend/SqlStore.h"
#include "server/common/ServerLog.h"

namespace {

using namespace quillet;
using namespace quillet::bench;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Reads the steady clock, which never steps back. The epoch has no meaning here: values serve as
// differences and as deadlines that the main thread and the players' threads compare against.
int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

/// One way of making a call: status and envelope back.
using CallFn = std::function<int(const std::string& operation, const Json& body,
                                 const std::string& ticket, Json& reply)>;

// Totals of one kind of work. While players run, each thread writes to its own instance, so
// nothing here is locked; RunPlayers merges them after the threads are joined.
struct Phase {
    LatencyHistogram latency;
    uint64_t requests = 0;
    uint64_t rounds = 0;  // sign-ins, or match reports (gameStart + gameComplete + inventory)
    uint64_t errors = 0;
    std::string firstError;
    double seconds = 0;

    // Adds another player's totals. `seconds` is left out because the players overlap in time:
    // adding it up over 32 players would make the rates 32 times too low. RunPlayers sets it
    // afterwards.
    void Merge(const Phase& o) {
        latency.Merge(o.latency);
        requests += o.requests;
        rounds += o.rounds;
        errors += o.errors;
        // Keeps the error of the first player in merge order that had one, which need not be the
        // earliest in time.
        if (firstError.empty()) firstError = o.firstError;
    }
    // The histogram holds microseconds, so dividing by 1000 gives milliseconds: 2500 becomes 2.5.
    // A phase of zero length, as with --signin-seconds 0, reports rates of 0 instead of dividing
    // by zero.
    Json ToJson() const {
        return {{"requests", requests},
                {"rounds", rounds},
                {"errors", errors},
                {"seconds", seconds},
                {"requests_per_second", seconds > 0 ? requests / seconds : 0.0},
                {"rounds_per_second", seconds > 0 ? rounds / seconds : 0.0},
                {"p50_ms", latency.Quantile(0.5) / 1000.0},
                {"p99_ms", latency.Quantile(0.99) / 1000.0},
                {"max_ms", latency.max() / 1000.0},
                {"first_error", firstError}};
    }
};

// One element per player thread, passed to it by reference.
struct PlayerRun {
    Phase signIn;
    Phase match;
};

// Makes one call and books it in `phase`. Anything but 200 is an error, including the 0 that the
// HTTP caller returns when no response came.
bool Timed(const CallFn& call, Phase& phase, const std::string& op, const Json& body,
           const std::string& ticket, Json& reply) {
    const int64_t start = NowMicros();
    const int status = call(op, body, ticket, reply);
    // Failed calls are recorded too, so timeouts and refusals show up in the quantiles.
    phase.latency.Record(NowMicros() - start);
    ++phase.requests;
    if (status == 200) return true;
    ++phase.errors;
    // Only the first failure is turned into text; later ones just raise the count.
    if (phase.firstError.empty())
        phase.firstError = op + ": " + std::to_string(status) + " " + reply.dump();
    return false;
}

// CreateAccount is set because the ids are made up afresh from the run's tag, so no earlier step
// has registered them.
Json SignInBody(const std::string& customId) {
    return {{"TitleId", "5EED"}, {"CustomId", customId}, {"CreateAccount", true}};
}

/// One player: signs in once, keeps signing in until `signInUntil`, then reports matches until
/// `matchUntil`.
void RunPlayer(const CallFn& call, const std::string& customId, int64_t signInUntil,
               int64_t matchUntil, PlayerRun& run) {
    Json reply;
    std::string ticket;
    // This sign-in ignores the deadline, so a player gets its chance at a ticket even when the
    // sign-in phase is zero seconds long.
    if (Timed(call, run.signIn, "LoginWithCustomID", SignInBody(customId), "", reply)) {
        ++run.signIn.rounds;
        ticket = reply["data"].value("SessionTicket", "");
    }
    // The deadline is checked between calls, so a call begun just before it runs to its end and
    // still counts in this phase.
    while (NowMicros() < signInUntil) {
        if (Timed(call, run.signIn, "LoginWithCustomID", SignInBody(customId), "", reply)) {
            ++run.signIn.rounds;
            ticket = reply["data"].value("SessionTicket", "");
        }
    }
    // Without a ticket the match calls could not name a player, so the thread ends here; the
    // sign-in phase already holds the errors that explain it.
    if (ticket.empty()) return;
    const Json start = {{"FunctionName", "gameStart"}, {"FunctionParameter", Json::object()}};
    int score = 100;
    while (NowMicros() < matchUntil) {
        // Varies the score from round to round within 37 to 5036: 100 gives 137, then 174, and
        // 5021 wraps to 58. The rank below stays within 1 to 8, matching the player count: 137 % 8
        // is 1, so rank 2.
        score = score % 5000 + 37;
        const Json complete = {{"FunctionName", "gameComplete"},
                               {"FunctionParameter",
                                {{"fightResultScore", score},
                                 {"fightResultRank", 1 + score % 8},
                                 {"fightResultPlayerCount", 8},
                                 {"fightResultEnemyElo", 1500},
                                 {"fightResultMode", 1}}}};
        bool ok = Timed(call, run.match, "ExecuteCloudScript", start, ticket, reply);
        // `ok` stands last on purpose: the call is made even if the one before it failed. Written
        // the other way round, && would skip it and change the mix of requests.
        ok = Timed(call, run.match, "ExecuteCloudScript", complete, ticket, reply) && ok;
        ok = Timed(call, run.match, "GetUserInventory", Json::object(), ticket, reply) && ok;
        // A round counts only when all three calls succeeded, while their requests and errors are
        // counted one by one.
        if (ok) ++run.match.rounds;
    }
}

/// The server's CPU seconds now; none without a server process to read.
std::optional<double> ServerCpu(int pid) {
    // 0 is the default of --server-pid and means that no process was named.
    if (pid <= 0) return std::nullopt;
    auto sample = SampleProcess(pid);
    if (!sample) return std::nullopt;
    return sample->cpuSeconds;
}

// Returns at once when the moment has passed, so a late caller doesn't wait any longer.
void SleepUntil(int64_t micros) {
    const int64_t now = NowMicros();
    if (micros > now) std::this_thread::sleep_for(std::chrono::microseconds(micros - now));
}

/// The database cluster's CPU seconds now (its postmaster and every backend).
std::optional<double> DatabaseCpu(int pid) {
    if (pid <= 0) return std::nullopt;
    return ProcessTreeCpuSeconds(pid);
}

/// Runs `players` threads, each with its own caller from `makeCaller`. With `serverPid`, each
/// phase also reports the server's CPU seconds and its rounds per CPU-second: what one core
/// gives when nothing else runs on it, however busy the machine is. With `databasePid` (a
/// PostgreSQL postmaster), each phase reports the database's own CPU seconds as well.
Json RunPlayers(int players, double signInSeconds, double matchSeconds, const std::string& tag,
                const std::function<CallFn()>& makeCaller, int serverPid = 0, int databasePid = 0) {
    std::vector<PlayerRun> runs(static_cast<size_t>(players));
    std::vector<CallFn> callers;
    // All callers exist before the first thread starts. The threads hold references into `callers`
    // and `runs`, so neither vector may grow from here on.
    for (int i = 0; i < players; ++i) callers.push_back(makeCaller());
    // Taken after the callers are made, so that their set-up doesn't eat into the sign-in phase.
    const int64_t begin = NowMicros();
    const int64_t signInUntil = begin + static_cast<int64_t>(signInSeconds * 1e6);
    const int64_t matchUntil = signInUntil + static_cast<int64_t>(matchSeconds * 1e6);
    std::vector<std::thread> threads;
    for (int i = 0; i < players; ++i) {
        threads.emplace_back(RunPlayer, std::cref(callers[static_cast<size_t>(i)]),
                             tag + "-" + std::to_string(i), signInUntil, matchUntil,
                             std::ref(runs[static_cast<size_t>(i)]));
    }
    // The first sign-ins (before `begin` counts) are cheap next to a phase, so the phases'
    // CPU is sampled at their ends only.
    const auto cpuBegin = ServerCpu(serverPid);
    const auto dbBegin = DatabaseCpu(databasePid);
    // The main thread only sleeps between samples, so it adds next to nothing to the CPU time when
    // the measured process is this one.
    SleepUntil(signInUntil);
    const auto cpuSignIn = ServerCpu(serverPid);
    const auto dbSignIn = DatabaseCpu(databasePid);
    SleepUntil(matchUntil);
    // Sampled at the deadline and before the join, so the tail of calls still in flight is left
    // out of the CPU figure though their rounds count.
    const auto cpuMatch = ServerCpu(serverPid);
    const auto dbMatch = DatabaseCpu(databasePid);
    // The join makes the players' results readable without a lock; merging must stay after it.
    for (auto& t : threads) t.join();
    PlayerRun total;
    for (const auto& r : runs) {
        total.signIn.Merge(r.signIn);
        total.match.Merge(r.match);
    }
    // The first sign-in of each player falls before signInUntil too.
    total.signIn.seconds = signInSeconds;
    // Both phases use their planned length, not a measured one. Rates are therefore rounds over
    // the requested seconds.
    total.match.seconds = matchSeconds;
    Json out = {
        {"players", players}, {"sign_in", total.signIn.ToJson()}, {"match", total.match.ToJson()}};
    // Leaves both keys out when either sample is missing, so a reader can tell "not measured" from
    // zero. With 12000 rounds and 4 CPU-seconds it gives 3000 rounds per CPU-second.
    auto addCpu = [](Json& phase, std::optional<double> from, std::optional<double> to) {
        if (!from || !to) return;
        const double cpu = *to - *from;
        phase["server_cpu_seconds"] = cpu;
        phase["rounds_per_cpu_second"] = cpu > 0 ? phase["rounds"].get<double>() / cpu : 0.0;
    };
    addCpu(out["sign_in"], cpuBegin, cpuSignIn);
    // The sample at the end of the sign-ins is also the start of the matches, so the two phases
    // share no CPU time and leave no gap.
    addCpu(out["match"], cpuSignIn, cpuMatch);
    auto addDatabaseCpu = [](Json& phase, std::optional<double> from, std::optional<double> to) {
        if (from && to) phase["database_cpu_seconds"] = *to - *from;
    };
    addDatabaseCpu(out["sign_in"], dbBegin, dbSignIn);
    addDatabaseCpu(out["match"], dbSignIn, dbMatch);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"backend-load: load generator for quillet-backendd (loopback only)"};
    std::string server;
    std::string baselineStore;
    std::string createDatabase;
    std::string content = std::string(QUILLET_CONTENT_DIR) + "/backend";
    int players = 32;
    double signInSeconds = 5, seconds = 10;
    std::string jsonFile;
    app.add_option("--server", server, "HOST:PORT of a running quillet-backendd");
    app.add_option("--baseline-store", baselineStore,
                   "also run the same transactions directly on this (fresh) store: sqlite:PATH "
                   "or postgresql://...");
    app.add_option("--content", content, "seed content for the baseline store");
    app.add_option("--create-pg-database", createDatabase,
                   "print the URL of a new database on this PostgreSQL cluster URL and exit");
    app.add_option("--players", players, "concurrent players")
        ->check(CLI::Range(1, 512))
        ->capture_default_str();
    app.add_option("--signin-seconds", signInSeconds, "seconds of repeated sign-ins")
        ->check(CLI::Range(0.0, 600.0))
        ->capture_default_str();
    app.add_option("--seconds", seconds, "seconds of match reports")
        ->check(CLI::Range(0.5, 3600.0))
        ->capture_default_str();
    int serverPid = 0;
    app.add_option("--server-pid", serverPid,
                   "the server's process id: its CPU seconds per phase, and rounds per CPU-second");
    int databasePid = 0;
    app.add_option("--database-pid", databasePid,
                   "a PostgreSQL postmaster's process id: the cluster's CPU seconds per phase");
    app.add_option("--json", jsonFile, "write the result as JSON here");
    CLI11_PARSE(app, argc, argv);

    // A separate mode that runs no load. The URL goes alone to stdout and errors to stderr, so a
    // script can capture the output and pass it to --baseline-store.
    if (!createDatabase.empty()) {
        std::string error;
        const std::string url = backendd::test::CreateDatabase(createDatabase, error);
        if (url.empty()) {
            std::fprintf(stderr, "backend-load: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", url.c_str());
        return 0;
    }
    if (server.empty() && baselineStore.empty()) {
        std::fprintf(stderr, "backend-load: give --server, --baseline-store or both\n");
        return 2;
    }
    // Up to eight digits of the clock keep the custom ids of separate runs apart. The "b" and "h"
    // added below do the same for the two halves of one run, giving ids such as load12345678h-0.
    const std::string tag = "load" + std::to_string(NowMicros() % 100000000);
    Json out;

    // The store run is finished and its core destroyed before the HTTP run begins, so the two
    // don't compete for the CPU.
    if (!baselineStore.empty()) {
        server::ServerLog log(server::LogLevel::Warning);
        auto opened = backendd::OpenStore(baselineStore, players);
        if (!opened.store) {
            std::fprintf(stderr, "backend-load: %s\n", opened.error->message.c_str());
            return 1;
        }
        backendd::CoreConfig config;
        config.contentDir = content;
        auto created = backendd::BackendCore::Open(std::move(opened.store), config, log);
        if (auto* error = std::get_if<std::string>(&created)) {
            std::fprintf(stderr, "backend-load: %s\n", error->c_str());
            return 1;
        }
        // `created` keeps ownership. The callers below only borrow the core, which is sound
        // because RunPlayers joins its threads before it returns.
        auto& core = *std::get<std::unique_ptr<backendd::BackendCore>>(created);
        out["store"] = RunPlayers(
            players, signInSeconds, seconds, tag + "b",
            [&core] {
                // All players share the one core and call it concurrently from their threads. The
                // body is handed over as an object, with no HTTP in between.
                return CallFn([&core](const std::string& op, const Json& body,
                                      const std::string& ticket, Json& reply) {
                    auto response = core.Handle(op, body, ticket);
                    reply = std::move(response.body);
                    return response.httpStatus;
                });
            },
            static_cast<int>(getpid()),  // this process: the players' threads and the store
            databasePid);
        out["store"]["kind"] = std::string(core.store().Kind());
    }

    if (!server.empty()) {
        // Without a colon the host becomes empty and is refused just below, so the port is only
        // cut out of text that has one.
        const auto colon = server.rfind(':');
        const std::string host = colon == std::string::npos ? "" : server.substr(0, colon);
        if (host != "127.0.0.1" && host != "localhost") {
            std::fprintf(stderr, "backend-load: --server must be 127.0.0.1:PORT (loopback)\n");
            return 2;
        }
        const int port = std::stoi(server.substr(colon + 1));
        // Held by pointer because the callers keep the raw address: growing the vector moves the
        // pointers, not the clients. It must outlive RunPlayers.
        std::vector<std::unique_ptr<httplib::Client>> clients;
        std::mutex mutex;
        out["http"] = RunPlayers(
            players, signInSeconds, seconds, tag + "h",
            [&] {
                std::lock_guard lock(mutex);
                // One client per player, so each has its own connection and players don't wait for
                // each other's responses.
                clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
                httplib::Client* client = clients.back().get();
                client->set_keep_alive(true);
                // Stops the kernel from holding back small requests to join them with later ones,
                // which would show up as latency.
                client->set_tcp_nodelay(true);
                client->set_read_timeout(30, 0);
                return CallFn([client](const std::string& op, const Json& body,
                                       const std::string& ticket, Json& reply) {
                    httplib::Headers headers;
                    // Signing in passes an empty ticket and so sends no header.
                    if (!ticket.empty()) headers.emplace("X-Authorization", ticket);
                    auto result = client->Post(("/Client/" + op).c_str(), headers, body.dump(),
                                               "application/json");
                    // No HTTP response has status 0, so Timed books this as an error, with the
                    // transport's reason as the reply.
                    if (!result) {
                        reply = {{"transport", httplib::to_string(result.error())}};
                        return 0;
                    }
                    // With exceptions off, text that isn't JSON parses to a discarded value, and
                    // the status is still returned.
                    reply = Json::parse(result->body, nullptr, false);
                    return result->status;
                });
            },
            serverPid, databasePid);
    }
    if (out.contains("store") && out.contains("http")) {
        const double store = out["store"]["match"].value("rounds_per_second", 0.0);
        const double http = out["http"]["match"].value("rounds_per_second", 0.0);
        // 3000 rounds per second over HTTP against 4000 on the store gives 0.75.
        out["match_ratio"] = store > 0 ? http / store : 0.0;
        const double storeCpu = out["store"]["match"].value("rounds_per_cpu_second", 0.0);
        const double httpCpu = out["http"]["match"].value("rounds_per_cpu_second", 0.0);
        // Present only when both runs measured CPU, which for HTTP takes --server-pid. The store's
        // figure includes the players' own threads, whereas the HTTP one covers just the named
        // process.
        if (storeCpu > 0 && httpCpu > 0) out["match_ratio_per_cpu_second"] = httpCpu / storeCpu;
    }
    const std::string text = out.dump(2);
    std::printf("%s\n", text.c_str());
    if (!jsonFile.empty()) std::ofstream(jsonFile) << text << "\n";
    return 0;
}
