#pragma once

#include <cstdint>
#include <string_view>

namespace quillet::room {

/// Why a request was refused; the numbers travel on the wire and appear in tool output.
enum class ErrorCode : int32_t {
    Ok = 0,
    InvalidRequest = 1,     // a field out of range or a request that makes no sense now
    NotInRoom = 2,          // a room operation while not in a room
    AlreadyInRoom = 3,      // join or create while still in a room
    NoMatchFound = 10,      // join random: no open room with space matches
    GameFull = 11,          // the room has no free place
    GameClosed = 12,        // the room is closed to joins
    GameDoesNotExist = 13,  // no room of that name (for this application and version)
    GameIdAlreadyExists = 14,
    InvalidFilter = 15,     // the lobby filter does not parse
    PermissionDenied = 20,  // refused write, destroy or open-flag change
    LimitExceeded = 21,     // too many properties, a table too large, too many objects
    UnknownObject = 22,     // no networked object with that view id
    InvalidViewId = 23,     // a view id outside the sender's range or already in use
    RoomExhausted = 24,     // the room has handed out every member id it can
};
std::string_view ErrorCodeName(ErrorCode code);
bool IsKnownErrorCode(int32_t code);

/// Why a connection ended.
enum class DisconnectCause : int32_t {
    None = 0,
    ClientDisconnect = 1,       // this side asked to disconnect
    ServerShutdown = 2,         // the server stopped
    ConnectFailed = 3,          // the server could not be reached
    ConnectionLost = 4,         // the transport timed out or the server vanished
    MaxCcuReached = 5,          // the server has reached its concurrent-user limit
    ProtocolError = 6,          // malformed or oversized input; the server closed the peer
    RateLimited = 7,            // too many messages or bytes per second
    HandshakeTimeout = 8,       // no hello within the allowed time
    InvalidAuthentication = 9,  // empty application id or version, wrong protocol
};
inline constexpr int32_t kDisconnectCauseCount = 10;
std::string_view DisconnectCauseName(DisconnectCause cause);

/// Filterable lobbies match rooms with a filter over integer lobby-visible properties; default
/// lobbies (a private room's lobby is named after it) match without one.
enum class LobbyKind : int32_t { Filterable = 0, Default = 1 };
inline constexpr int32_t kLobbyKindCount = 2;
std::string_view LobbyKindName(LobbyKind kind);

/// How join-random picks among matching rooms. FillRoom: the fullest open room with space,
/// the oldest among equals.
enum class MatchmakingMode : int32_t { FillRoom = 0 };
inline constexpr int32_t kMatchmakingModeCount = 1;

/// Who a remote call goes to. All: every member; the sender runs it at once, the server sends it
/// to the others. Master: the master client only. Member: one member.
enum class CallTarget : int32_t { All = 0, Others = 1, Master = 2, Member = 3 };
inline constexpr int32_t kCallTargetCount = 4;
std::string_view CallTargetName(CallTarget target);

/// Which request a join result answers.
enum class JoinKind : int32_t { Random = 0, Create = 1, ByName = 2, Rejoin = 3 };
inline constexpr int32_t kJoinKindCount = 4;
std::string_view JoinKindName(JoinKind kind);

/// Transport channels: the reliable ordered one carries properties, calls and room events; the
/// unreliable sequenced one carries transform updates (a late update is dropped, never replayed).
enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };
inline constexpr int kChannelCount = 2;

}  // namespace quillet::room
