/*
 * Turns a room event into its type's name for logs, using the position of the held type in the
 * RoomEvent variant as the index into a fixed table of names.
 */
#include "services/room/RoomEvents.h"

namespace quillet::room {

std::string_view RoomEventName(const RoomEvent& event) {
    // The order must be that of the alternatives in RoomEvent, so a type inserted mid-list there
    // needs its name at the same place here. The views point at string literals, so a returned
    // name stays valid for the whole run.
    static constexpr std::string_view kNames[] = {"ConnectedEvent",
                                                  "DisconnectedEvent",
                                                  "CcuLimitEvent",
                                                  "JoinedRoomEvent",
                                                  "JoinFailedEvent",
                                                  "LeftRoomEvent",
                                                  "MemberJoinedEvent",
                                                  "MemberLeftEvent",
                                                  "MasterSwitchedEvent",
                                                  "RoomPropertiesChangedEvent",
                                                  "MemberPropertiesChangedEvent",
                                                  "RoomOpenChangedEvent",
                                                  "ObjectInstantiatedEvent",
                                                  "ObjectDestroyedEvent",
                                                  "RemoteCallEvent",
                                                  "TransformUpdateEvent",
                                                  "ErrorEvent",
                                                  "MemberInactiveEvent",
                                                  "MemberActiveEvent",
                                                  "RejoiningEvent",
                                                  "RejoinedEvent",
                                                  "RoomVisibleChangedEvent"};
    // Catches a missing or surplus name at compile time, but not two names swapped.
    static_assert(std::size(kNames) == std::variant_size_v<RoomEvent>);
    // A MemberLeftEvent has index 7 and so gives the eighth name.
    return kNames[event.index()];
}

}  // namespace quillet::room
