/*
 * Keeps two histograms of durable commits behind one mutex and prints them as text. RecordCommit
 * adds to both in one locked step, so Read never returns a commit's duration without its write
 * count.
 */
#include "server/backend/StoreMetrics.h"

namespace quillet::backendd {

StoreMetrics::StoreMetrics()
    : seconds_({0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1,
                2.5}),
      writes_({1, 2, 4, 8, 16, 32, 64, 128}) {}

void StoreMetrics::RecordCommit(double seconds, int writes) {
    std::lock_guard lock(mutex_);
    seconds_.Observe(seconds);
    writes_.Observe(static_cast<double>(writes));
}

StoreMetrics::Snapshot StoreMetrics::Read() const {
    std::lock_guard lock(mutex_);
    return {seconds_, writes_};
}

void StoreMetrics::AppendText(std::string& out) const {
    // Formatting works on a copy, so a commit waits at most for the copying. Read locks the
    // non-recursive mutex itself, so it must not be held here.
    const Snapshot now = Read();
    now.seconds.AppendText(out, "quillet_backend_store_commit_seconds",
                           "Durable commits of the store's write transactions, from the commit "
                           "sent to the commit done.");
    now.writes.AppendText(out, "quillet_backend_store_commit_writes",
                          "Write transactions made durable by one commit: writers that queue up "
                          "share one on SQLite; on PostgreSQL each commits on its own.");
}

}  // namespace quillet::backendd
