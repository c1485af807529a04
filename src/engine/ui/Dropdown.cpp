/*
 * Keeps a dropdown's choice within its options and places the rows of its open list. Press only
 * toggles the expanded flag, and SetValue only changes the choice, so choosing a row does not by
 * itself close the list.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiSystem.h"

namespace quillet::ui {

void Dropdown::SetValue(int index) {
    // Without options this is 0 rather than -1, which keeps the clamp range valid and the value at
    // 0.
    int last = std::max(0, static_cast<int>(options.size()) - 1);
    index = std::clamp(index, 0, last);
    if (index == value) return;
    value = index;
    // Called through a copy, so the callback may replace onValueChanged while it runs.
    if (auto changed = onValueChanged) changed(value);
}

std::string Dropdown::selectedText() const {
    if (value < 0 || value >= static_cast<int>(options.size())) return {};
    return options[static_cast<size_t>(value)];
}

Rect Dropdown::OptionRect(int index) const {
    Rect r = rect();
    float rows = static_cast<float>(options.size());
    Rect frame = canvas() ? canvas()->rect() : Canvas::ReferenceRect(machine().device());
    // A list that would run off the bottom of the screen opens upwards when there is room.
    bool up =
        r.y + r.height * (rows + 1) > frame.y + frame.height && r.y - r.height * rows >= frame.y;
    // Opening upwards, the last row ends at the widget's top. With y 600, height 40 and three rows
    // on a 720-high frame, opening down would reach 760, so row 0 starts at 480 and row 2 at 560.
    float y = up ? r.y - r.height * (rows - static_cast<float>(index))
                 : r.y + r.height * static_cast<float>(index + 1);
    return {r.x, y, r.width, r.height};
}

bool Dropdown::Press() {
    if (!interactable || !isActiveAndEnabled() || !UiSystem::Shown(*this) ||
        !UiSystem::GroupsInteractable(*this))
        return false;
    expanded = !expanded;
    return true;
}

}  // namespace quillet::ui
