#pragma once

namespace quillet {

class ComponentRegistry;

/// Registers every character component under its class name.
void RegisterCharacterComponents(ComponentRegistry& registry);

}  // namespace quillet
