#pragma once

namespace quillet {

class ComponentRegistry;

/// Registers the room service's component types (networked views, transform synchroniser).
void RegisterRoomComponents(ComponentRegistry& registry);

}  // namespace quillet
