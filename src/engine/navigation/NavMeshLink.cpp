/*
 * Keeps a link registered with the navigation world while it is enabled, and works out its
 * world-space ends from the transform at each call.
 */
#include "engine/navigation/NavMeshLink.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"

namespace quillet {

Vec3 NavMeshLink::worldStart() const {
    return transform().TransformPoint(startPoint);
}

Vec3 NavMeshLink::worldEnd() const {
    return transform().TransformPoint(endPoint);
}

void NavMeshLink::OnEnable() {
    machine().navigation().Register(*this);
}

void NavMeshLink::OnDisable() {
    machine().navigation().Unregister(*this);
}

}  // namespace quillet
