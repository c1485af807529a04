/*
 * Forwards a member's operations to its RoomService under the stored id, but only while present()
 * holds; otherwise reads answer an empty, false or null value and writes are dropped. Presence is
 * asked again on every call, so the handle itself keeps nothing but the service pointer and the
 * id. A separate function names the connection states.
 */
#include "services/room/RoomMember.h"

#include "services/room/RoomService.h"

namespace quillet {

namespace {
// properties() returns a reference, so its empty answer needs an object that outlives the call.
const room::PropertyTable kEmpty;
}

bool RoomMember::present() const {
    // The order matters: the null test guards the call, and id 0 is refused without asking the
    // service.
    return service_ && id_ != 0 && service_->HasMember(id_);
}

std::string RoomMember::nickname() const {
    return present() ? service_->MemberNickname(id_) : "";
}

const room::PropertyTable& RoomMember::properties() const {
    return present() ? service_->MemberProperties(id_) : kEmpty;
}

bool RoomMember::isLocal() const {
    return present() && service_->localMember().id() == id_;
}

bool RoomMember::isActive() const {
    return present() && service_->MemberIsActive(id_);
}

bool RoomMember::isMasterClient() const {
    return present() && service_->masterClient().id() == id_;
}

void RoomMember::SetProperties(const room::PropertyTable& update) const {
    if (present()) service_->SetMemberProperties(id_, update);
}

GameObject* RoomMember::characterObject() const {
    return present() ? service_->MemberCharacterObject(id_) : nullptr;
}

void RoomMember::setCharacterObject(GameObject* object) const {
    if (present()) service_->SetMemberCharacterObject(id_, object);
}

std::string_view RoomConnectionStateName(RoomConnectionState state) {
    switch (state) {
        case RoomConnectionState::Disconnected:
            return "Disconnected";
        case RoomConnectionState::Connecting:
            return "Connecting";
        case RoomConnectionState::Connected:
            return "Connected";
        case RoomConnectionState::Joining:
            return "Joining";
        case RoomConnectionState::Joined:
            return "Joined";
        case RoomConnectionState::Leaving:
            return "Leaving";
        case RoomConnectionState::Disconnecting:
            return "Disconnecting";
    }
    // Reached only by a value outside the enumerators.
    return "Unknown";
}

}  // namespace quillet
