#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/room/Lobby.h"
#include "services/room/wire/LobbyFilter.h"
#include "services/room/wire/RoomCodes.h"

namespace quillet::roomd {

/// A room as the other servers of the fleet see it.
struct DirectoryRoom {
    std::string appId;
    std::string gameVersion;
    std::string name;
    std::string lobby;
    room::LobbyKind lobbyKind = room::LobbyKind::Filterable;
    LobbyEntries lobbyInts;  // what filters see
    int32_t members = 0;
    int32_t maxPlayers = 0;
    bool open = true;
};

/// Which rooms a join-random may take, fleet-wide.
struct DirectoryMatch {
    std::string appId;
    std::string gameVersion;
    std::string lobby;
    room::LobbyKind lobbyKind = room::LobbyKind::Filterable;
    int32_t expectedMaxPlayers = 0;
    room::LobbyFilter filter;
};

/// The directory's answer to a request, matched to it by its ticket.
struct DirectoryAnswer {
    enum class Kind {
        Here,       // the room is (or is to be created) on this server
        Elsewhere,  // go to `address`; `seat` is reserved there
        Refused,    // `code` and `message` say why
    };
    uint64_t ticket = 0;
    Kind kind = Kind::Refused;
    std::string roomName;
    std::string address;
    std::string seat;
    room::ErrorCode code = room::ErrorCode::Ok;
    std::string message;
};

/// What the directory has to tell the server since it last asked.
struct DirectoryNews {
    std::vector<DirectoryAnswer> answers;
    /// Users online on the other live servers of the fleet, by application id, when refreshed.
    std::optional<std::map<std::string, int32_t>> onlineElsewhere;
};

/// The shared directory of a fleet of room servers: where each server publishes its rooms and
/// load, and where matchmaking sees every room of the region. Every call returns at once and
/// is made on the server's own thread; the work happens elsewhere and its answers come back
/// through TakeNews(), so a slow directory never holds a server tick up.
class RoomDirectory {
public:
    virtual ~RoomDirectory() = default;

    /// Makes a room of this server known, or refreshes it; the latest state wins.
    virtual void Publish(uint64_t serial, const DirectoryRoom& room) = 0;
    virtual void Unpublish(uint64_t serial) = 0;
    /// This server's users online by application id, sent with the next heartbeat.
    virtual void ReportOnline(const std::map<std::string, int32_t>& onlineByApp) = 0;

    /// The room a join-random takes: the fullest open one with space in the region, the oldest
    /// among equals. Elsewhere answers hold a seat in that room.
    virtual void JoinRandom(uint64_t ticket, DirectoryMatch match) = 0;
    /// A room of another server by name, with a seat held in it.
    virtual void FindRoom(uint64_t ticket, const std::string& appId, const std::string& gameVersion,
                          const std::string& name) = 0;
    /// Claims a new room's name fleet-wide and says where it is created: here, or on the least
    /// loaded server of the region (with a seat). With `seat` (the client was sent here) the
    /// room is created here.
    virtual void PlaceRoom(uint64_t ticket, const std::string& appId,
                           const std::string& gameVersion, const std::string& name,
                           const std::string& seat) = 0;
    /// A seat reserved here has been used, or will not be: it is freed.
    virtual void ReleaseSeat(const std::string& seat) = 0;

    virtual DirectoryNews TakeNews() = 0;
};

}  // namespace quillet::roomd
