#pragma once

#include <string>

#include "server/common/Histogram.h"
#include "server/room/RoomDirectory.h"
#include "server/room/RoomServer.h"

namespace quillet::roomd {

/// What the server's loop measures for scraping: the core's counters and the loop's timings.
/// Owned and written by the loop; a copy goes to the metrics endpoint.
struct RoomMetrics {
    RoomMetrics();

    ServerStats stats;
    /// From the poll that read a message to the flush that sent what it caused, per message.
    server::Histogram relayLatency;
    /// One pass of the loop's work: poll, housekeeping and flush.
    server::Histogram tickTime;
    /// The fleet directory's counters (all zero for a server on its own).
    DirectoryStats directory;

    /// The Prometheus text format. Every label value comes from a fixed set.
    std::string Text() const;
};

}  // namespace quillet::roomd
