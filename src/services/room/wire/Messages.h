#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/room/wire/PropertyTable.h"
#include "services/room/wire/RoomCodes.h"
#include "services/room/wire/Value.h"
#include "services/room/wire/WireLimits.h"

// The room protocol: every message is a msgpack array [type, fields...]. Each message below
// describes its fields once in Fields(); FieldCounter, WireWriter and WireReader walk that one
// description. Senders are never part of a request: the server stamps them on what it relays.
namespace quillet::room::msg {

enum class MessageType : int32_t {
    // client to server
    Hello = 1,
    Ping = 2,
    JoinRandom = 3,
    CreateRoom = 4,
    JoinRoom = 5,
    LeaveRoom = 6,
    SetProperties = 7,
    SetRoomOpen = 8,
    Instantiate = 9,
    Destroy = 10,
    Call = 11,
    Transform = 12,
    Rejoin = 13,
    SetRoomVisible = 14,
    // server to client
    Welcome = 64,
    Disconnect = 65,
    Pong = 66,
    JoinResult = 67,
    MemberJoined = 68,
    MemberLeft = 69,
    MasterChanged = 70,
    PropertiesChanged = 71,
    PropertiesReset = 72,
    RoomOpenChanged = 73,
    Instantiated = 74,
    Destroyed = 75,
    CallEvent = 76,
    TransformEvent = 77,
    Error = 78,
    MemberInactive = 79,
    MemberActive = 80,
    Redirect = 81,
    RoomVisibleChanged = 82,
};
std::string_view MessageTypeName(int32_t type);

inline constexpr size_t kNameBytes = 64;  // app id, version, nickname, room, lobby, resource
inline constexpr size_t kMethodBytes = 64;
inline constexpr size_t kFilterBytes = 512;
inline constexpr size_t kMessageTextBytes = 1024;
inline constexpr size_t kPayloadBytes = 8 * 1024;  // call arguments, instantiation data
inline constexpr size_t kTransformBytes = 128;
inline constexpr size_t kMaxLobbyKeys = 32;
inline constexpr size_t kMaxMembersListed = 256;
inline constexpr int32_t kMaxPlayersCap = 64;
inline constexpr int32_t kMaxRejoinSeconds = 600;
inline constexpr size_t kRejoinTokenBytes = 64;
inline constexpr size_t kSeatBytes = 64;
inline constexpr size_t kAddressBytes = 256;  // "host:port"
inline constexpr int32_t kMaxViewId = (kMaxMemberId + 1) * kViewIdsPerMember - 1;

// ---- client to server -------------------------------------------------------------------------

struct Hello {
    static constexpr MessageType kType = MessageType::Hello;
    int32_t protocol = kProtocolVersion;
    std::string appId;
    std::string gameVersion;
    std::string nickname;
    double clientTime = 0;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.protocol, 0) && s.Text(m.appId, kNameBytes) &&
               s.Text(m.gameVersion, kNameBytes) && s.Text(m.nickname, kNameBytes) &&
               s.Double(m.clientTime);
    }
};

struct Ping {
    static constexpr MessageType kType = MessageType::Ping;
    double clientTime = 0;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Double(m.clientTime);
    }
};

struct JoinRandom {
    static constexpr MessageType kType = MessageType::JoinRandom;
    std::string lobby;
    LobbyKind lobbyKind = LobbyKind::Filterable;
    int32_t expectedMaxPlayers = 0;  // 0: any size
    MatchmakingMode mode = MatchmakingMode::FillRoom;
    std::string filter;
    PropertyTable playerProps;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Text(m.lobby, kNameBytes) && s.Enum(m.lobbyKind, kLobbyKindCount) &&
               s.Int(m.expectedMaxPlayers, 0, kMaxPlayersCap) &&
               s.Enum(m.mode, kMatchmakingModeCount) && s.Text(m.filter, kFilterBytes) &&
               s.Table(m.playerProps);
    }
};

struct CreateRoom {
    static constexpr MessageType kType = MessageType::CreateRoom;
    std::string roomName;  // empty: the server names the room
    std::string lobby;
    LobbyKind lobbyKind = LobbyKind::Filterable;
    int32_t maxPlayers = 0;  // 0: the server's cap
    bool open = true;
    PropertyTable roomProps;
    std::vector<std::string> lobbyKeys;
    PropertyTable playerProps;
    /// How long a member whose connection drops keeps its place (0: it leaves at once).
    int32_t rejoinSeconds = 0;
    /// The seat another server of the fleet reserved here, when it sent the client on.
    std::string seat;
    /// False: join-random never picks the room; it is joined by name only.
    bool visible = true;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Text(m.roomName, kNameBytes) && s.Text(m.lobby, kNameBytes) &&
               s.Enum(m.lobbyKind, kLobbyKindCount) && s.Int(m.maxPlayers, 0, kMaxPlayersCap) &&
               s.Bool(m.open) && s.Table(m.roomProps) &&
               s.Names(m.lobbyKeys, kMaxLobbyKeys, kNameBytes) && s.Table(m.playerProps) &&
               s.Int(m.rejoinSeconds, 0, kMaxRejoinSeconds) && s.Text(m.seat, kSeatBytes) &&
               s.Later() && s.Bool(m.visible);
    }
};

/// Takes back the place of a member whose connection dropped, with the token its join gave it.
/// Answered with a JoinResult of kind Rejoin.
struct Rejoin {
    static constexpr MessageType kType = MessageType::Rejoin;
    std::string roomName;
    int32_t member = 0;
    std::string token;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Text(m.roomName, kNameBytes) && s.Int(m.member, 1, kMaxMemberId) &&
               s.Text(m.token, kRejoinTokenBytes);
    }
};

struct JoinRoom {
    static constexpr MessageType kType = MessageType::JoinRoom;
    std::string roomName;
    PropertyTable playerProps;
    std::string seat;  // a seat reserved here by the server that sent the client on
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Text(m.roomName, kNameBytes) && s.Table(m.playerProps) &&
               s.Text(m.seat, kSeatBytes);
    }
};

struct LeaveRoom {
    static constexpr MessageType kType = MessageType::LeaveRoom;
    template <typename S, typename M>
    static bool Fields(S&, M&) {
        return true;
    }
};

/// A merge into the room's table (target 0) or a member's table (target = member id).
struct SetProperties {
    static constexpr MessageType kType = MessageType::SetProperties;
    int32_t target = 0;
    PropertyTable props;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.target, 0, kMaxMemberId) && s.Table(m.props);
    }
};

struct SetRoomOpen {
    static constexpr MessageType kType = MessageType::SetRoomOpen;
    bool open = true;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Bool(m.open);
    }
};

/// Shows the room to join-random or hides it (it can still be joined by name).
struct SetRoomVisible {
    static constexpr MessageType kType = MessageType::SetRoomVisible;
    bool visible = true;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Bool(m.visible);
    }
};

/// The creator picks the view id from its own range (see kViewIdsPerMember), so it can use the
/// object before the server has answered.
struct Instantiate {
    static constexpr MessageType kType = MessageType::Instantiate;
    int32_t viewId = 0;
    std::string resource;
    Vector3 position;
    Quaternion rotation;
    int32_t group = 0;
    std::span<const uint8_t> data;  // an encoded value array
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.viewId, kViewIdsPerMember, kMaxViewId) && s.Text(m.resource, kNameBytes) &&
               s.Vec3(m.position) && s.Quat(m.rotation) && s.Int(m.group, 0, 255) &&
               s.Blob(m.data, kPayloadBytes);
    }
};

struct Destroy {
    static constexpr MessageType kType = MessageType::Destroy;
    int32_t viewId = 0;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.viewId, 1, kMaxViewId);
    }
};

struct Call {
    static constexpr MessageType kType = MessageType::Call;
    int32_t viewId = 0;
    std::string_view method;
    CallTarget target = CallTarget::All;
    int32_t targetMember = 0;
    std::span<const uint8_t> args;  // an encoded value array
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.viewId, 1, kMaxViewId) && s.Text(m.method, kMethodBytes) &&
               s.Enum(m.target, kCallTargetCount) && s.Int(m.targetMember, 0, kMaxMemberId) &&
               s.Blob(m.args, kPayloadBytes);
    }
};

struct Transform {
    static constexpr MessageType kType = MessageType::Transform;
    int32_t viewId = 0;
    std::span<const uint8_t> state;  // an encoded TransformState
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.viewId, 1, kMaxViewId) && s.Blob(m.state, kTransformBytes);
    }
};

// ---- server to client -------------------------------------------------------------------------

struct Welcome {
    static constexpr MessageType kType = MessageType::Welcome;
    double clientTime = 0;  // echoed from the hello: the first ping and clock sample
    double serverTime = 0;
    int32_t playersOnline = 0;
    std::string region;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Double(m.clientTime) && s.Double(m.serverTime) && s.Int(m.playersOnline, 0) &&
               s.Text(m.region, kNameBytes);
    }
};

/// Sent just before the server closes a connection.
struct Disconnect {
    static constexpr MessageType kType = MessageType::Disconnect;
    DisconnectCause cause = DisconnectCause::None;
    std::string message;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Enum(m.cause, kDisconnectCauseCount) && s.Text(m.message, kMessageTextBytes);
    }
};

struct Pong {
    static constexpr MessageType kType = MessageType::Pong;
    double clientTime = 0;
    double serverTime = 0;
    int32_t playersOnline = 0;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Double(m.clientTime) && s.Double(m.serverTime) && s.Int(m.playersOnline, 0);
    }
};

struct MemberRecord {
    int32_t id = 0;
    std::string nickname;
    PropertyTable props;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.id, 1, kMaxMemberId) && s.Text(m.nickname, kNameBytes) && s.Table(m.props);
    }
};

/// The answer to join random, create and join by name. On success it carries the room as the
/// joiner finds it; the live objects follow as Instantiated messages in creation order.
struct JoinResult {
    static constexpr MessageType kType = MessageType::JoinResult;
    JoinKind kind = JoinKind::Random;
    int32_t code = 0;  // an ErrorCode
    std::string message;
    std::string roomName;
    int32_t localMember = 0;
    int32_t master = 0;
    int32_t maxPlayers = 0;
    bool open = true;
    std::vector<std::string> lobbyKeys;
    PropertyTable roomProps;
    std::vector<MemberRecord> members;  // including the joiner, by id
    int32_t rejoinSeconds = 0;
    std::string rejoinToken;  // for this member only; empty when the room keeps no places
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Enum(m.kind, kJoinKindCount) && s.Int(m.code, 0) &&
               s.Text(m.message, kMessageTextBytes) && s.Text(m.roomName, kNameBytes) &&
               s.Int(m.localMember, 0, kMaxMemberId) && s.Int(m.master, 0, kMaxMemberId) &&
               s.Int(m.maxPlayers, 0, kMaxPlayersCap) && s.Bool(m.open) &&
               s.Names(m.lobbyKeys, kMaxLobbyKeys, kNameBytes) && s.Table(m.roomProps) &&
               s.List(m.members, kMaxMembersListed) &&
               s.Int(m.rejoinSeconds, 0, kMaxRejoinSeconds) &&
               s.Text(m.rejoinToken, kRejoinTokenBytes);
    }
};

/// A member's connection dropped: it keeps its place, table and objects for the room's rejoin
/// time, and hears nothing meanwhile. A joiner or rejoiner hears one for each member away as it
/// arrives, right after its JoinResult (a rejoiner also a MemberActive for each one present).
struct MemberInactive {
    static constexpr MessageType kType = MessageType::MemberInactive;
    int32_t member = 0;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.member, 1, kMaxMemberId);
    }
};

/// The answer to a join or create whose room lives on another server of the fleet: the client
/// goes to `address` and asks again by name there (a create: with the same settings), showing
/// the seat reserved for it.
struct Redirect {
    static constexpr MessageType kType = MessageType::Redirect;
    JoinKind kind = JoinKind::Random;  // the request this answers
    std::string address;
    std::string roomName;
    std::string seat;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Enum(m.kind, kJoinKindCount) && s.Text(m.address, kAddressBytes) &&
               s.Text(m.roomName, kNameBytes) && s.Text(m.seat, kSeatBytes);
    }
};

/// An inactive member took its place back.
struct MemberActive {
    static constexpr MessageType kType = MessageType::MemberActive;
    int32_t member = 0;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.member, 1, kMaxMemberId);
    }
};

struct MemberJoined {
    static constexpr MessageType kType = MessageType::MemberJoined;
    MemberRecord member;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return MemberRecord::Fields(s, m.member);
    }
};

/// A member left; every copy drops the objects it owned (no Destroyed messages follow).
struct MemberLeft {
    static constexpr MessageType kType = MessageType::MemberLeft;
    int32_t member = 0;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.member, 1, kMaxMemberId);
    }
};

struct MasterChanged {
    static constexpr MessageType kType = MessageType::MasterChanged;
    int32_t master = 0;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.master, 1, kMaxMemberId);
    }
};

struct PropertiesChanged {
    static constexpr MessageType kType = MessageType::PropertiesChanged;
    int32_t sender = 0;
    int32_t target = 0;  // 0: the room
    PropertyTable props;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.sender, 1, kMaxMemberId) && s.Int(m.target, 0, kMaxMemberId) &&
               s.Table(m.props);
    }
};

/// The server's whole table, sent to a writer whose write was refused.
struct PropertiesReset {
    static constexpr MessageType kType = MessageType::PropertiesReset;
    int32_t target = 0;
    PropertyTable props;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.target, 0, kMaxMemberId) && s.Table(m.props);
    }
};

struct RoomOpenChanged {
    static constexpr MessageType kType = MessageType::RoomOpenChanged;
    int32_t sender = 0;
    bool open = true;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.sender, 0, kMaxMemberId) && s.Bool(m.open);
    }
};

struct RoomVisibleChanged {
    static constexpr MessageType kType = MessageType::RoomVisibleChanged;
    int32_t sender = 0;
    bool visible = true;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.sender, 0, kMaxMemberId) && s.Bool(m.visible);
    }
};

struct Instantiated {
    static constexpr MessageType kType = MessageType::Instantiated;
    int32_t viewId = 0;
    int32_t owner = 0;
    std::string resource;
    Vector3 position;
    Quaternion rotation;
    int32_t group = 0;
    std::span<const uint8_t> data;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.viewId, kViewIdsPerMember, kMaxViewId) && s.Int(m.owner, 1, kMaxMemberId) &&
               s.Text(m.resource, kNameBytes) && s.Vec3(m.position) && s.Quat(m.rotation) &&
               s.Int(m.group, 0, 255) && s.Blob(m.data, kPayloadBytes);
    }
};

struct Destroyed {
    static constexpr MessageType kType = MessageType::Destroyed;
    int32_t sender = 0;
    int32_t viewId = 0;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.sender, 1, kMaxMemberId) && s.Int(m.viewId, 1, kMaxViewId);
    }
};

struct CallEvent {
    static constexpr MessageType kType = MessageType::CallEvent;
    int32_t sender = 0;
    int32_t viewId = 0;
    std::string_view method;
    std::span<const uint8_t> args;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.sender, 1, kMaxMemberId) && s.Int(m.viewId, 1, kMaxViewId) &&
               s.Text(m.method, kMethodBytes) && s.Blob(m.args, kPayloadBytes);
    }
};

struct TransformEvent {
    static constexpr MessageType kType = MessageType::TransformEvent;
    int32_t sender = 0;
    int32_t viewId = 0;
    std::span<const uint8_t> state;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.sender, 1, kMaxMemberId) && s.Int(m.viewId, 1, kMaxViewId) &&
               s.Blob(m.state, kTransformBytes);
    }
};

/// A refused request. `request` is the MessageType refused; `subject` the view id or member
/// concerned, 0 when none.
struct Error {
    static constexpr MessageType kType = MessageType::Error;
    int32_t code = 0;
    int32_t request = 0;
    int32_t subject = 0;
    std::string message;
    template <typename S, typename M>
    static bool Fields(S& s, M& m) {
        return s.Int(m.code, 0) && s.Int(m.request, 0) && s.Int(m.subject) &&
               s.Text(m.message, kMessageTextBytes);
    }
};

}  // namespace quillet::room::msg
