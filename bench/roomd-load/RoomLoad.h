#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/LatencyHistogram.h"

namespace quillet::bench {

struct RoomLoadConfig {
    std::string host = "127.0.0.1";
    uint16_t port = 5055;
    /// The ports on `host` of the servers the clients enter by (a fleet's doors); empty: `port`.
    /// A room's clients enter by different doors and go where matchmaking sends them.
    std::vector<uint16_t> doors;
    int rooms = 25;
    int roomOffset = 0;  // rooms are numbered from here, so several processes can share a server
    int membersPerRoom = 8;
    double hz = 15;
    int payloadBytes = 40;
    double setupTimeout = 60;  // seconds for every room to fill
    double drainSeconds = 2;   // after the last send, for what is still in flight
    int pollMicros = 250;      // a client thread's sleep between polls; 0: wake on each datagram
    /// Rooms start forming one after another over this long while the formed ones already send
    /// (0: all at once, and sending starts when every room is full).
    double rampSeconds = 0;
};

/// The clock of the send times: microseconds of the machine's monotonic clock, so a receiver in
/// another process reads the same clock.
int64_t MonotonicMicros();

/// What the worker threads share: the phase times (set by the coordinator once the rooms are
/// full; 0 before) and the counters.
struct LoadShared {
    std::atomic<int> roomsReady{0};
    std::atomic<int> roomsFailed{0};
    std::atomic<int64_t> sendFrom{0};     // us: start sending (warm-up begins)
    std::atomic<int64_t> measureFrom{0};  // us: sends from here on are measured
    std::atomic<int64_t> measureUntil{0};
    std::atomic<int64_t> stopAt{0};    // us: stop servicing and disconnect
    std::atomic<int64_t> rampFrom{0};  // us: rooms start forming (with a ramp)
    std::atomic<bool> abort{false};
};

struct WorkerResult {
    LatencyHistogram latency;
    uint64_t callsSent = 0;      // measured calls
    uint64_t expected = 0;       // measured calls times the members that should receive them
    uint64_t delivered = 0;      // measured deliveries received
    uint64_t unexpected = 0;     // errors, disconnects, unparsable messages
    uint64_t redirects = 0;      // clients a door sent to the server holding their room
    uint64_t refusedAsFull = 0;  // clients the server closed as full before they were in
    uint64_t shed = 0;           // members of formed rooms the server let go as full
    std::string firstProblem;
};

/// One thread's share of the load: rooms [firstRoom, firstRoom + rooms) over one ENet host
/// with a peer per client.
void RunRoomWorker(const RoomLoadConfig& config, int firstRoom, int rooms, LoadShared& shared,
                   WorkerResult& result);

}  // namespace quillet::bench
