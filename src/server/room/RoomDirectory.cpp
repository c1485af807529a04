/*
 * Names and counters for the directory's metrics: one count for each pair of request and outcome,
 * and one latency histogram for them all, whatever the outcome.
 */
#include "server/room/RoomDirectory.h"

namespace quillet::roomd {

namespace {

std::vector<double> DirectoryBounds() {
    return {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.02, 0.05, 0.1, 0.25, 0.5, 1, 2.5};
}

}  // namespace

const char* DirectoryStats::RequestName(size_t request) {
    // Follows the order of enum Request, whose value is the index; a new request needs kRequests
    // raised and a name here.
    static const char* const kNames[kRequests] = {"join_random", "find_room", "place_room"};
    return request < kRequests ? kNames[request] : "unknown";
}

const char* DirectoryStats::OutcomeName(size_t outcome) {
    static const char* const kNames[kOutcomes] = {"here", "elsewhere", "refused", "failed"};
    return outcome < kOutcomes ? kNames[outcome] : "unknown";
}

DirectoryStats::DirectoryStats() : latency(DirectoryBounds()) {}

void DirectoryStats::Count(Request request, Outcome outcome, double seconds) {
    ++requests[static_cast<size_t>(request)][static_cast<size_t>(outcome)];
    latency.Observe(seconds);
}

}  // namespace quillet::roomd
