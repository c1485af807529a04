#include "engine/ui/Button.h"

#include "engine/Machine.h"
#include "engine/ui/UiSystem.h"

namespace quillet::ui {

bool Button::CanPress() const {
    return interactable && isActiveAndEnabled() && UiSystem::Shown(*this) &&
           UiSystem::GroupsInteractable(*this);
}

bool Button::Press() {
    if (!CanPress()) return false;
    if (!clickSound.empty()) machine().audio().Play({clickSound, "Effect"});
    // A copy: the callback may replace onClick or destroy the button.
    if (auto click = onClick) click();
    return true;
}

}  // namespace quillet::ui
