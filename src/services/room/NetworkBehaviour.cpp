/*
 * Looks up the room service and the object's NetworkView afresh on each call; without a view,
 * isMine is false.
 */
#include "services/room/NetworkBehaviour.h"

#include "engine/Machine.h"
#include "services/room/NetworkView.h"

namespace quillet {

RoomService* NetworkBehaviour::room() const {
    return machine().services().Get<RoomService>();
}

NetworkView* NetworkBehaviour::view() const {
    return GetComponent<NetworkView>();
}

bool NetworkBehaviour::isMine() const {
    NetworkView* v = view();
    return v && v->isMine();
}

}  // namespace quillet
