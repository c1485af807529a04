#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "services/room/wire/Messages.h"
#include "services/room/wire/PropertyTable.h"
#include "services/room/wire/RoomCodes.h"
#include "services/room/wire/TransformState.h"
#include "services/room/wire/Value.h"

namespace quillet::room {

/// A networked object as every copy knows it.
struct NetObjectInfo {
    int32_t viewId = 0;
    int32_t owner = 0;  // member id of the creator
    std::string resource;
    Vector3 position;
    Quaternion rotation;
    int32_t group = 0;
    ValueArray data;     // instantiation data
    uint64_t order = 0;  // local creation order: the order objects arrived or were made here
};

// What a RoomConnection reports, one plain struct per notification, in the order the server
// sent them. The local member's own actions (its writes, instantiations, destroys and calls it
// runs itself) produce no events: the caller reports those itself, at once.

/// Connected to the server; ping and shared clock have their first sample.
struct ConnectedEvent {};
/// The connection ended (also after a failed connect). Always the last event of a connection.
struct DisconnectedEvent {
    DisconnectCause cause = DisconnectCause::None;
    std::string message;
};
/// The server has reached its concurrent-user limit; a DisconnectedEvent follows.
struct CcuLimitEvent {};
struct JoinedRoomEvent {
    JoinKind kind = JoinKind::Random;  // which request it answers (Create: this member made it)
};
struct JoinFailedEvent {
    JoinKind kind = JoinKind::Random;
    ErrorCode code = ErrorCode::Ok;
    std::string message;
};
struct LeftRoomEvent {};
struct MemberJoinedEvent {
    int32_t member = 0;
};
/// Followed by an ObjectDestroyedEvent for each object the member owned, in creation order.
struct MemberLeftEvent {
    int32_t member = 0;
};
/// The member's connection dropped; its place, table and objects wait for it.
struct MemberInactiveEvent {
    int32_t member = 0;
};
/// An inactive member is back.
struct MemberActiveEvent {
    int32_t member = 0;
};
/// This member's own link dropped while in a room that keeps places: the connection is taking
/// its place back. The room stays as last known; nothing goes out until RejoinedEvent.
struct RejoiningEvent {};
/// The place is taken back: the differences between the room as it was held and as the server
/// has it were reported just before, as ordinary events.
struct RejoinedEvent {};
struct MasterSwitchedEvent {
    int32_t master = 0;
};
/// `sender` 0: the first report on joining, or the server restoring a refused write.
struct RoomPropertiesChangedEvent {
    int32_t sender = 0;
    PropertyTable changed;  // in send order; a null value: the key was removed
};
struct MemberPropertiesChangedEvent {
    int32_t member = 0;
    int32_t sender = 0;
    PropertyTable changed;
};
struct RoomOpenChangedEvent {
    bool open = true;
};
struct RoomVisibleChangedEvent {
    bool visible = true;
};
struct ObjectInstantiatedEvent {
    NetObjectInfo object;
};
struct ObjectDestroyedEvent {
    int32_t viewId = 0;
    int32_t owner = 0;
};
struct RemoteCallEvent {
    int32_t sender = 0;
    int32_t viewId = 0;
    std::string method;
    ValueArray args;
};
struct TransformUpdateEvent {
    int32_t sender = 0;
    int32_t viewId = 0;
    TransformState state;
};
/// The server refused a request of this member.
struct ErrorEvent {
    ErrorCode code = ErrorCode::Ok;
    msg::MessageType request = msg::MessageType::Error;
    int32_t subject = 0;  // view id or member concerned, 0 when none
    std::string message;
};

using RoomEvent =
    std::variant<ConnectedEvent, DisconnectedEvent, CcuLimitEvent, JoinedRoomEvent, JoinFailedEvent,
                 LeftRoomEvent, MemberJoinedEvent, MemberLeftEvent, MasterSwitchedEvent,
                 RoomPropertiesChangedEvent, MemberPropertiesChangedEvent, RoomOpenChangedEvent,
                 ObjectInstantiatedEvent, ObjectDestroyedEvent, RemoteCallEvent,
                 TransformUpdateEvent, ErrorEvent, MemberInactiveEvent, MemberActiveEvent,
                 RejoiningEvent, RejoinedEvent, RoomVisibleChangedEvent>;

/// "ConnectedEvent", "RemoteCallEvent", ...: for logs and test messages.
std::string_view RoomEventName(const RoomEvent& event);

}  // namespace quillet::room
