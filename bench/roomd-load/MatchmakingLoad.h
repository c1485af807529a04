#pragma once

#include <cstdint>
#include <string>

#include "RoomLoad.h"

namespace quillet::bench {

struct MatchmakingConfig {
    double rate = 0;  // join-randoms a second over every door; 0: none
    int probes = 16;  // connections asking in turn, spread over the doors
};

struct MatchmakingResult {
    LatencyHistogram latency;  // from a join-random's send to its answer, measured ones only
    uint64_t asked = 0;        // measured requests
    uint64_t here = 0;         // answered with a place on the server asked
    uint64_t redirected = 0;   // answered with a seat on another server
    uint64_t refused = 0;      // answered with no place
    uint64_t unanswered = 0;   // measured requests still open when the run ended
    uint64_t problems = 0;
    std::string firstProblem;
};

/// Matchmaking at a steady rate beside the room load: a few hosts hold open rooms in a lobby of
/// their own, one per door, and the probes ask for a place by filter in turn, each through its
/// own door. A place found here is left at once; a seat held elsewhere is given back by the
/// probe's next request. Runs on the load's phase times (`shared`) until their stop.
void RunMatchmakingLoad(const RoomLoadConfig& config, const MatchmakingConfig& matchmaking,
                        LoadShared& shared, MatchmakingResult& result);

}  // namespace quillet::bench
