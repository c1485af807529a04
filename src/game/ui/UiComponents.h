#pragma once

namespace quillet {

class ComponentRegistry;

/// The popup framework's components: UIManager, the popups, Whitecard, UITab, UIViewBackdrop.
void RegisterUiComponents(ComponentRegistry& registry);

}  // namespace quillet
