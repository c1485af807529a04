#pragma once

namespace quillet {

class ComponentRegistry;

/// Beads and bead zones, the headless skill-set offer and the small presentation behaviours
/// that come with them (the animation helpers register with the character components).
void RegisterIoComponents(ComponentRegistry& registry);

}  // namespace quillet
