#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/room/AdmissionControl.h"
#include "server/room/LoadShedder.h"
#include "services/room/wire/WireLimits.h"

namespace quillet::roomd {

struct ServerLimits {
    room::WireLimits wire;
    size_t maxPropertiesPerTable = 256;
    size_t maxTableBytes = 16 * 1024;  // encoded size of one room or member table
    size_t maxObjectsPerRoom = 1000;
    // A join-random costs one more message against the rate limit for every this many rooms
    // its filter leaves to look at.
    size_t matchmakingRoomsPerMessage = 50;
    // Per peer, as token buckets: a sustained rate and a burst.
    double messagesPerSecond = 600;
    double messageBurst = 1200;
    double bytesPerSecond = 256 * 1024;
    double byteBurst = 512 * 1024;
    // Reliable bytes queued for one peer and not yet acknowledged: past this the peer is closed,
    // so a client that stops reading cannot grow the server without bound. Twice the largest
    // server message, so a join snapshot on a slow link fits.
    size_t maxQueuedBytes = 2 * 1024 * 1024;
};

struct ServerOptions {
    int32_t maxCcu = 5000;         // authenticated connections; the next one is told and closed
    std::string region = "local";  // the region code clients are told
    uint64_t seed = 1;             // room names
    double helloTimeout = 2;       // seconds a new connection has to introduce itself
    // Connections that have not said hello yet: past this many the oldest of them is closed, so
    // that connections which never introduce themselves cannot take every place.
    size_t maxPendingPeers = 256;
    ServerLimits limits;
    // Off unless set: when the server falls behind, new members are told it is full (rejoins
    // are always taken).
    AdmissionOptions admission;
    // Off unless set: once admission is closed and the server still falls behind on its own
    // work, the newest members are told it is full and closed (rejoiners and seat holders stay).
    SheddingOptions shedding;
};

}  // namespace quillet::roomd
