#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet::ui {

/// Applies to every widget on its object and below: `alpha` multiplies their colours (groups
/// nest by multiplying); not `interactable` makes their buttons, toggles, sliders, dropdowns and
/// fields ignore presses; not `blocksRaycasts` lets pointer hits pass through them.
class AlphaGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;

    static void Describe(Fields<AlphaGroup>& f) {
        f.add("alpha", &AlphaGroup::alpha)
            .add("interactable", &AlphaGroup::interactable)
            .add("blocksRaycasts", &AlphaGroup::blocksRaycasts);
    }
};

}  // namespace quillet::ui
