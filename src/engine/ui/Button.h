#pragma once

#include <functional>
#include <string>

#include "engine/Color.h"
#include "engine/ui/Widget.h"

namespace quillet::ui {

/// A pressable widget. Drawn through an Image on the same object when there is one (tinted while
/// pressed or not interactable), else as a rounded rect of `color`; its label is a child Text.
class Button : public Widget {
public:
    Button() { raycastTarget = true; }

    bool interactable = true;
    Color color{0.2f, 0.45f, 0.8f, 1.0f};
    std::function<void()> onClick;
    /// The clip a press plays into the "Effect" group (muted with the other effects); "" for none.
    std::string clickSound = "Click";
    /// Held down by a pointer (visual state).
    bool pressed = false;

    /// What a click does: runs onClick, unless the button is not interactable (itself or through an
    /// AlphaGroup) or not shown. True when it ran.
    bool Press();
    /// Interactable and shown, through its groups.
    bool CanPress() const;

    static void Describe(Fields<Button>& f) {
        DescribeLayout(f);
        f.add("interactable", &Button::interactable)
            .add("color", &Button::color)
            .add("clickSound", &Button::clickSound);
    }
};

}  // namespace quillet::ui
