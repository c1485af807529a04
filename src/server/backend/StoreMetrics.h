#pragma once

#include <mutex>
#include <string>

#include "server/common/Histogram.h"

namespace quillet::backendd {

/// What the store's durable commits cost: how long each took and how many writes it made
/// durable at once (writers that queue up share one commit on a store that groups them; every
/// other commit carries one). Only write transactions that committed are counted. Safe from any
/// thread; a commit holds the lock only to add its two observations.
class StoreMetrics {
public:
    StoreMetrics();

    /// A commit that made `writes` write transactions durable after `seconds`.
    void RecordCommit(double seconds, int writes);

    struct Snapshot {
        server::Histogram seconds;
        server::Histogram writes;
    };
    Snapshot Read() const;

    /// Both families in the Prometheus text format.
    void AppendText(std::string& out) const;

private:
    mutable std::mutex mutex_;
    server::Histogram seconds_;
    server::Histogram writes_;
};

}  // namespace quillet::backendd
