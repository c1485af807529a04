/*
 * Draws a random index into the backdrop paths, enables the Image found there and disables the
 * others.
 */
#include "game/ui/UIViewBackdrop.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"

namespace quillet {

void UIViewBackdrop::Start() {
    // Without paths chosen_ keeps its -1.
    if (backdrops.empty()) return;
    chosen_ = machine().random().Range(0, static_cast<int>(backdrops.size()));
    for (int i = 0; i < static_cast<int>(backdrops.size()); ++i)
        if (auto* image = ui::UiSystem::Find<ui::Image>(gameObject(), backdrops[i]))
            image->setEnabled(i == chosen_);
}

}  // namespace quillet
