#pragma once

namespace quillet {

class ComponentRegistry;

/// Registers the engine's own component types under their content names.
void RegisterEngineComponents(ComponentRegistry& registry);

}  // namespace quillet
