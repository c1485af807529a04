// quillet-roomd: the realtime room server over ENet (UDP).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "server/common/ServerLog.h"
#include "server/common/StopSignal.h"
#include "server/fleet/PostgresRoomDirectory.h"
#include "server/room/EnetServerTransport.h"
#include "server/room/RoomMetrics.h"
#include "server/room/RoomMetricsEndpoint.h"
#include "server/room/RoomServer.h"

namespace {

using quillet::server::ServerLog;

double MonotonicSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

/// CPU seconds the process has used: against the wall clock, how busy its own work keeps it.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"quillet-roomd: the Quillet realtime room server"};
    app.set_config("--config", "",
                   "read flags from this file too: one NAME = VALUE line per flag (NAME as the "
                   "flag without its dashes); the command line wins");
    app.allow_config_extras(
        CLI::config_extras_mode::error);  // a misspelt name is no silent default
    std::string bind = "127.0.0.1";
    int port = 5055;
    int maxCcu = 5000;
    int maxPerAddress = 32;
    double statsSeconds = 10;
    size_t maxQueuedBytes = quillet::roomd::ServerLimits{}.maxQueuedBytes;
    double tickMs = 1;
    double pollBudgetMs = 10;
    double admissionBusyShare = 0;
    double admissionLagMs = 20;
    double shedLagMs = 100;
    std::string logLevel = "info";
    std::optional<int> metricsPort;
    std::string metricsBind = "127.0.0.1";
    std::string directoryUrl;
    std::string publicAddress;
    std::string region = "local";
    double directoryExpiry = 6;
    app.add_option("--bind", bind, "address to listen on")->capture_default_str();
    app.add_option("--port", port, "UDP port; 0 takes a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--max-ccu", maxCcu, "concurrent users; the next one is told and refused")
        ->check(CLI::Range(1, 1 << 30))
        ->capture_default_str();
    app.add_option("--max-connections-per-address", maxPerAddress,
                   "connections one IP address may hold; 0: no cap")
        ->check(CLI::Range(0, 4095))
        ->capture_default_str();
    app.add_option("--max-queued-bytes", maxQueuedBytes,
                   "reliable bytes queued for one client before it is closed as not keeping up")
        ->check(CLI::Range(size_t{64 * 1024}, size_t{1} << 30))
        ->capture_default_str();
    app.add_option("--tick-ms", tickMs,
                   "least time between two polls; what arrives in between is handled and sent "
                   "together")
        ->check(CLI::Range(0.1, 50.0))
        ->capture_default_str();
    app.add_option("--poll-budget-ms", pollBudgetMs,
                   "longest one poll reads and handles before the loop sends what it relayed "
                   "and reads on; 0: until the socket is drained")
        ->check(CLI::Range(0.0, 1000.0))
        ->capture_default_str();
    app.add_option("--admission-busy-share", admissionBusyShare,
                   "with admission control on, new members are also told the server is full "
                   "once its own work has kept its core this busy for 2 s, until it has kept "
                   "under it (and up) for 1 s; 0 (the default): lag only, since a loop that "
                   "polls every millisecond reads as busy long before it is full")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    app.add_option("--admission-lag-ms", admissionLagMs,
                   "once the server has been this far behind for 2 s, new members are told it is "
                   "full until it has caught up for 1 s (rejoins are always taken); 0: off")
        ->check(CLI::Range(0.0, 10000.0))
        ->capture_default_str();
    app.add_option("--shed-lag-ms", shedLagMs,
                   "with admission closed, a server this far behind on its own work (its core "
                   "90 % busy) tells its newest members it is full and lets them go, a twentieth "
                   "every 0.25 s, until it catches up (rejoiners and seat holders stay); 0: off")
        ->check(CLI::Range(0.0, 100000.0))
        ->capture_default_str();
    app.add_option("--stats-seconds", statsSeconds, "seconds between stats lines; 0: none")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--log-level", logLevel, "error, warning, info or debug")
        ->check(CLI::IsMember({"error", "warning", "info", "debug"}))
        ->capture_default_str();
    app.add_option("--metrics-port", metricsPort,
                   "serve GET /metrics (Prometheus text format) on this TCP port; 0 takes a free "
                   "one; off when not given")
        ->check(CLI::Range(0, 65535));
    app.add_option("--metrics-bind", metricsBind, "address the metrics port listens on")
        ->capture_default_str();
    app.add_option("--directory", directoryUrl,
                   "postgresql://... : join the fleet of room servers sharing this directory; "
                   "off: a fleet of one");
    app.add_option("--public-address", publicAddress,
                   "HOST:PORT other servers of the fleet send clients to (default: bind:port)");
    app.add_option("--region", region, "the fleet's region this server serves")
        ->capture_default_str();
    app.add_option("--directory-expiry", directoryExpiry,
                   "seconds without a heartbeat after which a server has left the fleet")
        ->check(CLI::Range(1.0, 600.0))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    ServerLog log(*quillet::server::ParseLogLevel(logLevel));
    quillet::server::StopSignal::Install();

    quillet::roomd::ServerOptions options;
    options.maxCcu = maxCcu;
    options.region = region;
    options.limits.maxQueuedBytes = maxQueuedBytes;
    options.admission.lagSeconds = admissionLagMs / 1000.0;
    options.admission.busyShare = admissionBusyShare;
    // Shedding follows admission: it starts only once admission has closed.
    options.shedding.lagSeconds = admissionLagMs > 0 ? shedLagMs / 1000.0 : 0;
    // A few places beyond the limit, so that the peers over it can be told why they are refused.
    const size_t peers = static_cast<size_t>(maxCcu) + 16;
    if (peers > quillet::roomd::EnetServerTransport::kMaxPeers) {
        log.Info(
            "quillet-roomd: ENet holds at most {} connections per host; the limit of {} "
            "users cannot be reached",
            quillet::roomd::EnetServerTransport::kMaxPeers, maxCcu);
    }
    std::string error;
    // Packets go both ways up to the largest server message (a join snapshot).
    auto transport = quillet::roomd::EnetServerTransport::Open(
        bind, static_cast<uint16_t>(port), peers, options.limits.wire.maxEventBytes, error,
        static_cast<size_t>(maxPerAddress));
    if (!transport) {
        log.Error("quillet-roomd: {}", error);
        return 1;
    }
    transport->SetPollBudget(pollBudgetMs / 1000.0);
    std::unique_ptr<quillet::roomd::RoomMetricsEndpoint> metricsEndpoint;
    if (metricsPort) {
        metricsEndpoint =
            quillet::roomd::RoomMetricsEndpoint::Open(metricsBind, *metricsPort, error);
        if (!metricsEndpoint) {
            log.Error("quillet-roomd: {}", error);
            return 1;
        }
    }
    std::unique_ptr<quillet::roomd::PostgresRoomDirectory> directory;
    if (!directoryUrl.empty()) {
        if (publicAddress.empty()) {
            if (bind == "0.0.0.0" || bind == "::") {
                log.Error(
                    "quillet-roomd: a fleet server listening on every address needs "
                    "--public-address");
                return 1;
            }
            publicAddress = bind + ":" + std::to_string(transport->port());
        }
        quillet::roomd::FleetSettings fleet;
        fleet.url = directoryUrl;
        fleet.address = publicAddress;
        fleet.region = region;
        fleet.protocol = quillet::room::kProtocolVersion;
        fleet.capacity = maxCcu;
        fleet.expirySeconds = directoryExpiry;
        directory = quillet::roomd::PostgresRoomDirectory::Open(fleet, log, error);
        if (!directory) {
            log.Error("quillet-roomd: {}", error);
            return 1;
        }
        // Room names are unique fleet-wide: each server draws them from a seed of its own.
        options.seed =
            (static_cast<uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    }
    const double start = MonotonicSeconds();
    quillet::roomd::RoomServer server(*transport, options, log, start);
    if (directory) server.AttachDirectory(*directory);
    std::printf("listening on %s:%u\n", bind.c_str(), static_cast<unsigned>(transport->port()));
    std::fflush(stdout);
    log.Info("quillet-roomd: listening on {}:{}, up to {} users", bind, transport->port(), maxCcu);
    if (directory)
        log.Info("quillet-roomd: in the fleet's directory as {} in region {}", publicAddress,
                 region);
    if (metricsEndpoint) {
        std::printf("metrics on %s:%d\n", metricsBind.c_str(), metricsEndpoint->port());
        std::fflush(stdout);
    }
    // Each poll handles everything that has arrived and flushes the replies at once, so a lone
    // message is relayed without waiting. Polls are at least the tick apart: under load what
    // arrives in between is handled together, what goes to one peer leaves in one datagram and
    // ENet walks its peers once per tick rather than once per datagram. An idle server sleeps
    // until a datagram arrives, but no longer than a resend of a lost datagram may wait.
    const double tick = tickMs / 1000.0;
    constexpr double kIdleWake = 0.01;
    double lastPoll = 0;
    double nextStats = start + statsSeconds;
    uint64_t lastMessages = 0;
    double lastStatsAt = start;
    quillet::roomd::RoomMetrics metrics;
    uint64_t messagesBefore = 0;
    double lastPublish = start;
    constexpr double kPublishSeconds = 0.25;  // how stale a scrape may be
    constexpr double kBusySeconds = 0.25;     // the window the core's busy share is taken over
    double busyFrom = start;
    double busyCpuFrom = ProcessCpuSeconds();
    while (!quillet::server::StopSignal::Requested()) {
        double now = MonotonicSeconds();
        if (now - lastPoll < tick)
            std::this_thread::sleep_for(std::chrono::duration<double>(lastPoll + tick - now));
        // At once when a datagram is waiting; a directory's answer comes on no socket, so while
        // one is awaited the loop looks again a tick later.
        transport->Wait(server.awaitingDirectory() ? tick : kIdleWake);
        now = MonotonicSeconds();
        lastPoll = now;
        if (now - busyFrom >= kBusySeconds) {
            const double cpu = ProcessCpuSeconds();
            server.ObserveBusy(now, (cpu - busyCpuFrom) / (now - busyFrom));
            busyFrom = now;
            busyCpuFrom = cpu;
        }
        // The directory's answers leave first, on their own: under load a poll relays for
        // milliseconds, and a matchmaking answer that came meanwhile would wait for its end.
        if (server.AnswerDirectory(now)) transport->Flush();
        transport->Poll(now, server);
        server.Tick(now);
        transport->Flush();
        if (metricsEndpoint) {
            const double done = MonotonicSeconds();
            metrics.tickTime.Observe(done - now);
            metrics.relayLatency.Observe(done - now, server.messagesIn() - messagesBefore);
            messagesBefore = server.messagesIn();
            if (done - lastPublish >= kPublishSeconds) {
                metrics.stats = server.stats();
                if (directory) metrics.directory = directory->Stats();
                if (metricsEndpoint->Publish(metrics)) lastPublish = done;
            }
        }
        if (statsSeconds > 0 && now >= nextStats) {
            const auto stats = server.stats();
            const uint64_t messages = stats.messagesIn + stats.messagesOut;
            const double rate = static_cast<double>(messages - lastMessages) / (now - lastStatsAt);
            std::printf(
                "stats rooms=%zu members=%zu peers=%zu messages_per_second=%.1f admission=%s "
                "refused_as_full=%llu shed=%llu\n",
                stats.rooms, stats.members, stats.peers, rate,
                stats.admissionOpen ? "open" : "closed",
                static_cast<unsigned long long>(stats.refusedAsFull),
                static_cast<unsigned long long>(stats.shed));
            std::fflush(stdout);
            lastMessages = messages;
            lastStatsAt = now;
            nextStats = now + statsSeconds;
        }
    }
    log.Info("quillet-roomd: stopping");
    server.Shutdown();
    transport->Flush();
    // A moment for the goodbyes to leave and be acknowledged.
    const double drainUntil = MonotonicSeconds() + 0.2;
    for (double now = MonotonicSeconds(); now < drainUntil; now = MonotonicSeconds()) {
        transport->Wait(drainUntil - now);
        transport->Poll(MonotonicSeconds(), server);
        transport->Flush();
    }
    return 0;
}
