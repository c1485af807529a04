#pragma once

namespace quillet {

class ComponentRegistry;

/// Registers every component type of the game (and of the services it uses) under its name.
void RegisterGameComponents(ComponentRegistry& registry);

}  // namespace quillet
