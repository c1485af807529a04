#pragma once

#include <functional>

#include "engine/Color.h"
#include "engine/ui/Widget.h"

namespace quillet::ui {

/// An on/off box; a click flips it.
class Toggle : public Widget {
public:
    Toggle() { raycastTarget = true; }

    bool interactable = true;
    bool isOn = false;
    Color color{0.2f, 0.45f, 0.8f, 1.0f};
    std::function<void(bool)> onValueChanged;

    /// Stores the state and calls onValueChanged when it changed.
    void SetIsOn(bool on);
    /// What a click does: flips the state, unless not interactable or not shown. True when it did.
    bool Press();

    static void Describe(Fields<Toggle>& f) {
        DescribeLayout(f);
        f.add("interactable", &Toggle::interactable)
            .add("isOn", &Toggle::isOn)
            .add("color", &Toggle::color);
    }
};

}  // namespace quillet::ui
