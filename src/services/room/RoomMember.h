#pragma once

#include <cstdint>
#include <string>

#include "engine/Ref.h"
#include "services/room/wire/PropertyTable.h"

namespace quillet {

class RoomService;
class GameObject;

/// A member of the current room as this machine knows it. A cheap handle: it may be absent (the
/// default), and every operation on an absent member does nothing or answers a default.
class RoomMember {
public:
    RoomMember() = default;
    RoomMember(RoomService* service, int32_t id) : service_(service), id_(id) {}

    /// Present: this machine is in a room that has a member with this id.
    bool present() const;
    explicit operator bool() const { return present(); }
    /// Unique in the room; 0 for an absent member.
    int32_t id() const { return id_; }
    std::string nickname() const;
    /// The member's player properties as this machine knows them; empty when absent.
    const room::PropertyTable& properties() const;
    bool isLocal() const;
    /// Present and connected: not away with its place kept for a rejoin.
    bool isActive() const;
    bool isMasterClient() const;
    /// Merges the update into the member's table (a null value removes its key). Unless refused
    /// locally, the writer's own copy and components see it at once, the others later.
    void SetProperties(const room::PropertyTable& update) const;
    /// The local-only slot for the member's own hero object.
    GameObject* characterObject() const;
    void setCharacterObject(GameObject* object) const;

    RoomService* service() const { return service_; }

    bool operator==(const RoomMember& o) const { return id_ == o.id_ && service_ == o.service_; }
    bool operator!=(const RoomMember& o) const { return !(*this == o); }

private:
    RoomService* service_ = nullptr;
    int32_t id_ = 0;
};

}  // namespace quillet
