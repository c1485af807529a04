#pragma once

namespace quillet {

class ComponentRegistry;

/// Registers the map objects (doors, springboards, pickups, turrets) and the mines and
/// explosive props of the combat folder.
void RegisterMapObjectComponents(ComponentRegistry& registry);

}  // namespace quillet
