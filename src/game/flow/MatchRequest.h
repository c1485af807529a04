#pragma once

#include <optional>
#include <string>

#include "game/match/MatchTypes.h"

namespace quillet {

/// What the lobby stand-in starts, given on the command line: public quick play in a mode, or a
/// friend room by name, created or joined. Kept in the machine's service registry, so it outlives
/// the lobby scene it is read from.
struct MatchRequest {
    GameplayModeType mode = GameplayModeType::F4A_DEATHMATCH;
    /// A private room's name; empty for public matchmaking.
    std::string privateRoom;
    /// With a private room: create it (true) or join it (false).
    bool create = false;
    /// Matches still to start; the lobby starts the next one after each return.
    int matchesLeft = 1;
    /// Seconds the lobby waits after signing in before it starts (the lobby's fade is 0.75 s).
    float startDelay = 0.75f;
    /// The display name to take (without its tail) when the account has none yet.
    std::string nickname;
    /// While set, the lobby waits before it starts the next match (a simulator lets its clients
    /// into matchmaking one after another).
    bool hold = false;
    /// Hold again once a match has started, so that after it the lobby waits for the player (the
    /// windowed client) instead of starting the next one at once.
    bool holdAfterMatch = false;
};

}  // namespace quillet
