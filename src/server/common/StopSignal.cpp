/*
 * Keeps one stop flag for the process; nothing here clears it, so later polls still see an early
 * request.
 */
#include "server/common/StopSignal.h"

#include <atomic>
#include <csignal>

namespace quillet::server {
namespace {
std::atomic<bool> stopRequested{false};
extern "C" void OnStopSignal(int) {
    stopRequested.store(true);
}
}  // namespace

void StopSignal::Install() {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    // A write to a closed socket then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

bool StopSignal::Requested() {
    return stopRequested.load();
}

void StopSignal::Request() {
    stopRequested.store(true);
}

}  // namespace quillet::server
