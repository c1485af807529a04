#pragma once

#include <optional>
#include <set>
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

    /// Where the room service is: "host:port" of a room server, or a loopback server's name.
    std::string serverAddress;
    std::string appId = "quillet";
    /// Set while the application shuts down: nothing new starts then.
    bool applicationQuitting = false;

    static RealtimeNetworkManager* Instance(Machine& machine);

    int Version() const { return version; }
    std::string NickName() const;
    void SetNickName(const std::string& name);

    /// Connects with the player's nickname; matchmaking follows when the connection is up.
    void StartRealtimeNetwork();
    /// Leaves the match: after 1 s the lobby is loaded again.
    void BackToOutgame();
    /// Clears the local member's per-character entries and its character slot.
    void ResetPlayerRoomData();
    void LoadMapForThisRoom(int mapId);
    int Tier() const;
    /// The room server of the stored server option in content/client/settings.json (one of the
    /// region's doors when it lists several); also reads the game version and application id
    /// from there.
    std::string RegionAddress();
    /// Every door of that region in the order one connection tries them (the first as
    /// RegionAddress() picks it), those that failed lately left out while others remain.
    std::vector<std::string> RegionDoorOrder();
    /// How long the rooms this machine creates keep a dropped member's place, from
    /// content/client/settings.json ("rejoinSeconds"; 0 when absent).
    int RejoinSeconds();

    void Start() override;
    void OnConnected() override;
    void OnJoinRandomFailed(int code, const std::string& message) override;
    void OnCreateRoomFailed(int code, const std::string& message) override;
    void OnJoinedRoom() override;
    void OnLeftRoom() override;
    void OnDisconnected(room::DisconnectCause cause) override;
    void OnConcurrentUserLimit() override;

    GameplayModeType GameplayMode() const { return gameplayMode; }
    const std::optional<std::string>& CurrentRoomName() const { return currentRoomName; }
    bool isPrivateRoom() const { return currentRoomName.has_value(); }

    /// The player's tier from an account level: 1 below tier2Level, 3 from tier3Level, else 2.
    int LevelToTier(int level) const;
    /// Master client of a public room: the room stops taking joins.
    void CloseRoom();
    /// Master client of a public room with "C0": publishes "C0" = 2 so tier-2 players find it.
    void LooseRoomFilter();

private:
    static constexpr int kPingLimitMs = 276;
    /// The door the region table gave (empty when the address came from elsewhere), the region's
    /// other doors the connection tries in turn when it does not let this client in, and the
    /// doors that did not: the next connection starts with another.
    std::string regionDoor_;
    std::vector<std::string> otherDoors_;
    std::set<std::string> failedDoors_;
    bool connectedToDoor_ = false;  // this connection got in (a later failure is one door's)
    void JoinPublic(const std::string& filter);
    void CreateRoom();
    std::string Reason(const std::string& key, const std::string& arg = {});
    Routine AfterMapLoaded();
    Routine ReturnToOutgame();
};

}  // namespace quillet
