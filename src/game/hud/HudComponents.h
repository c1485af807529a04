#pragma once

namespace quillet {

class ComponentRegistry;

/// Registers the in-match screens' components under their content names.
void RegisterHudComponents(ComponentRegistry& registry);

}  // namespace quillet
