#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "server/common/Histogram.h"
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
    bool visible = true;  // false: join-random passes it by; found by name only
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

/// How a seat held in a room of this server ends when its client is done with it.
enum class SeatEnd {
    Used,       // the client arrived with it
    GivenBack,  // the client asked again or left before going
};

/// What the directory has done, as the metrics show it. Written by the directory, copied out.
struct DirectoryStats {
    enum class Request { JoinRandom, FindRoom, PlaceRoom };
    enum class Outcome { Here, Elsewhere, Refused, Failed };  // Failed: the database did not answer
    static constexpr size_t kRequests = 3;
    static constexpr size_t kOutcomes = 4;
    static const char* RequestName(size_t request);  // a label value: "join_random", ...
    static const char* OutcomeName(size_t outcome);

    DirectoryStats();
    void Count(Request request, Outcome outcome, double seconds);

    std::array<std::array<uint64_t, kOutcomes>, kRequests> requests{};
    /// From a request's arrival at the directory to its answer.
    server::Histogram latency;
    uint64_t seatsGranted = 0;    // held elsewhere for clients this server sends on
    uint64_t seatsConsumed = 0;   // held here, used by the client they were held for
    uint64_t seatsGivenBack = 0;  // held elsewhere, returned unused by the client's next move
    uint64_t seatsExpired = 0;    // held here, unused in their time
    uint64_t heartbeatFailures = 0;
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

    /// The room a join-random takes: the fullest open, visible one with space in the region, the
    /// oldest among equals. Elsewhere answers hold a seat in that room.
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
    /// A seat has been used (a client arrived here with it), or will not be: it is freed.
    virtual void ReleaseSeat(const std::string& seat, SeatEnd end) = 0;

    virtual DirectoryNews TakeNews() = 0;
    /// A copy of the counters so far; never waits on the database.
    virtual DirectoryStats Stats() = 0;
};

}  // namespace quillet::roomd
