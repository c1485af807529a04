/*
 * Works out who owns an object from the room's current state: a scene object follows whoever is
 * master client, while other objects keep the owner id given to Bind.
 */
#include "services/room/NetworkView.h"

#include "engine/Machine.h"

namespace quillet {

RoomService* NetworkView::room() const {
    return machine().services().Get<RoomService>();
}

RoomMember NetworkView::owner() const {
    RoomService* r = room();
    if (!r) return {};
    if (isSceneObject) return r->masterClient();
    return RoomMember(r, ownerId_);
}

bool NetworkView::isMine() const {
    RoomService* r = room();
    if (!r || !r->inRoom()) return false;
    if (isSceneObject) return r->isMasterClient();
    // Id 0 stands for no owner, so an object not yet bound is nobody's.
    return ownerId_ != 0 && r->localMember().id() == ownerId_;
}

void NetworkView::Bind(int id, int32_t ownerId, std::vector<room::Value> data, int group,
                       std::string resource) {
    viewId = id;
    ownerId_ = ownerId;
    data_ = std::move(data);
    group_ = group;
    resource_ = std::move(resource);
}

}  // namespace quillet
