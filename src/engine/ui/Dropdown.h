#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/ui/Widget.h"

namespace quillet::ui {

/// A choice among texts. A click opens the list of options below the widget (above it when it
/// would not fit on the screen; each row as high as the widget), drawn and hit above everything;
/// a click on a row chooses it, anywhere else closes the list.
class Dropdown : public Widget {
public:
    Dropdown() { raycastTarget = true; }

    bool interactable = true;
    std::vector<std::string> options;
    int value = 0;
    float fontSize = 24.0f;
    Color color{0.2f, 0.2f, 0.25f, 1.0f};
    std::function<void(int)> onValueChanged;
    /// The option list is open.
    bool expanded = false;

    /// Clamps the index to the options, stores it, and calls onValueChanged when it changed.
    void SetValue(int index);
    /// The chosen option's text, or "" without options.
    std::string selectedText() const;
    /// The rect of option row i while the list is open.
    Rect OptionRect(int index) const;
    /// What a click does: opens or closes the list, unless not interactable or not shown.
    bool Press();

    static void Describe(Fields<Dropdown>& f) {
        DescribeLayout(f);
        f.add("interactable", &Dropdown::interactable)
            .add("options", &Dropdown::options)
            .add("value", &Dropdown::value)
            .add("fontSize", &Dropdown::fontSize)
            .add("color", &Dropdown::color);
    }
};

}  // namespace quillet::ui
