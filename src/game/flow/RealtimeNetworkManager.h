#pragma once

#include <optional>
#include <string>

#include "engine/Fields.h"
#include "game/match/MatchTypes.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

/// The game's one link to the room service, on the persistent managers object: the request
/// values the lobby sets before a match, the mode of the current room, and the master client's
/// operations on the room. (Connecting, matchmaking and the way back to the lobby are built on
/// this by the start-up flow.)
class RealtimeNetworkManager : public NetworkBehaviour {
public:
    /// Room capacity, and the character slots (ids 0..7) every member's properties carry.
    static constexpr int NumberOfPlayers = kNumberOfPlayers;

    int version = 1;
    int tier2Level = 3;
    int tier3Level = 10;
    std::string RecentDisconnectReason;
    int joinRoomAttemptCount = 0;
    /// Empty for public matchmaking; the private room's name otherwise.
    std::optional<std::string> currentRoomName;
    bool joinMode = true;
    GameplayModeType gameplayMode = GameplayModeType::UNSET;
    bool isReturningToOutgame = false;

    static void Describe(Fields<RealtimeNetworkManager>& f) {
        f.add("version", &RealtimeNetworkManager::version)
            .add("tier2Level", &RealtimeNetworkManager::tier2Level)
            .add("tier3Level", &RealtimeNetworkManager::tier3Level)
            .add("gameplayMode", &RealtimeNetworkManager::gameplayMode);
    }

    static RealtimeNetworkManager* Instance(Machine& machine);

    GameplayModeType GameplayMode() const { return gameplayMode; }
    const std::optional<std::string>& CurrentRoomName() const { return currentRoomName; }
    bool isPrivateRoom() const { return currentRoomName.has_value(); }

    /// The player's tier from an account level: 1 below tier2Level, 3 from tier3Level, else 2.
    int LevelToTier(int level) const;
    /// Master client of a public room: the room stops taking joins.
    void CloseRoom();
    /// Master client of a public room with "C0": publishes "C0" = 2 so tier-2 players find it.
    void LooseRoomFilter();
};

}  // namespace quillet
