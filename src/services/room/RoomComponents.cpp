/*
 * Ties the names NetworkView and NetworkTransform to their component types in a registry the
 * caller passes in.
 */
#include "services/room/RoomComponents.h"

#include "engine/ComponentRegistry.h"
#include "services/room/NetworkTransform.h"
#include "services/room/NetworkView.h"

namespace quillet {

void RegisterRoomComponents(ComponentRegistry& registry) {
    registry.Register<NetworkView>("NetworkView");
    registry.Register<NetworkTransform>("NetworkTransform");
}

}  // namespace quillet
