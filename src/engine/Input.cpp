/*
 * Stores axis values and button states by name, and derives the pressed and released edges from
 * changes in the held set; the edges last until EndFrame.
 */
#include "engine/Input.h"

#include <algorithm>

namespace quillet {

float Input::GetAxis(const std::string& name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

void Input::SetAxis(const std::string& name, float value) {
    axes_[name] = std::clamp(value, -1.0f, 1.0f);
}

void Input::SetButton(const std::string& name, bool down) {
    // Only a change makes an edge, so repeating "down" while held does not press again.
    bool was = held_.count(name) != 0;
    if (down && !was) {
        held_.insert(name);
        pressed_.insert(name);
    } else if (!down && was) {
        held_.erase(name);
        released_.insert(name);
    }
}

void Input::EndFrame() {
    pressed_.clear();
    released_.clear();
}

void Input::Clear() {
    axes_.clear();
    held_.clear();
    EndFrame();
}

}  // namespace quillet
