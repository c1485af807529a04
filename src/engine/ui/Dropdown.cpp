#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/ui/UiSystem.h"

namespace quillet::ui {

void Dropdown::SetValue(int index) {
    int last = std::max(0, static_cast<int>(options.size()) - 1);
    index = std::clamp(index, 0, last);
    if (index == value) return;
    value = index;
    if (auto changed = onValueChanged) changed(value);
}

std::string Dropdown::selectedText() const {
    if (value < 0 || value >= static_cast<int>(options.size())) return {};
    return options[static_cast<size_t>(value)];
}

Rect Dropdown::OptionRect(int index) const {
    Rect r = rect();
    return {r.x, r.y + r.height * static_cast<float>(index + 1), r.width, r.height};
}

bool Dropdown::Press() {
    if (!interactable || !isActiveAndEnabled() || !UiSystem::Shown(*this) ||
        !UiSystem::GroupsInteractable(*this))
        return false;
    expanded = !expanded;
    return true;
}

}  // namespace quillet::ui
