#pragma once

namespace quillet {

class ComponentRegistry;

/// Weapons, projectiles and the rotating shield's orbit.
void RegisterWeaponComponents(ComponentRegistry& registry);

}  // namespace quillet
