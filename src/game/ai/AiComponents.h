#pragma once

namespace quillet {

class ComponentRegistry;

/// Registers the autoplay components under their template names.
void RegisterAiComponents(ComponentRegistry& registry);

}  // namespace quillet
