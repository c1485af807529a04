/*
 * Flips an on/off state for clicks and code alike, notifying the listener only on a real change.
 */
#include "engine/ui/Toggle.h"

#include "engine/ui/UiSystem.h"

namespace quillet::ui {

void Toggle::SetIsOn(bool on) {
    if (on == isOn) return;
    isOn = on;
    // The callback is copied first, so it may replace onValueChanged while it runs.
    if (auto changed = onValueChanged) changed(isOn);
}

bool Toggle::Press() {
    if (!interactable || !isActiveAndEnabled() || !UiSystem::Shown(*this) ||
        !UiSystem::GroupsInteractable(*this))
        return false;
    SetIsOn(!isOn);
    return true;
}

}  // namespace quillet::ui
