#pragma once

namespace quillet {

class ComponentRegistry;

/// The lobby's popups: match setup, results and rewards, account and settings.
void RegisterLobbyPopupComponents(ComponentRegistry& registry);

}  // namespace quillet
