/*
 * Connects a row of tab buttons to content panels and recolours the row when the choice changes.
 * Each button's handler carries its index into OnTabButton, which hides the listed panels, shows
 * the one at that index and remembers the choice; calls from code take the same path.
 */
#include "game/ui/UITab.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace quillet {

using ui::UiSystem;

void UITab::Awake() {
    Wire();
}

void UITab::Wire() {
    if (wired_) return;
    wired_ = true;
    Ref<UITab> self(this);
    for (int i = 0; i < static_cast<int>(tabButtons.size()); ++i) {
        auto* button = UiSystem::Find<ui::Button>(gameObject(), tabButtons[i]);
        if (!button) {
            machine().log().Warningf("UITab: no tab button at \"{}\"", tabButtons[i]);
            continue;
        }
        button->onClick = [self, i] {
            if (self) self->OnTabButton(i);
        };
    }
}

void UITab::OnTabButton(int buttonId) {
    // A tab may be preselected before Awake has run; wired_ makes a repeated call harmless.
    Wire();
    for (const auto& path : tabContents)
        if (GameObject* panel = UiSystem::FindObject(gameObject(), path)) panel->SetActive(false);
    // An index outside the list, such as -1, leaves the panels hidden, yet it is still stored in
    // selected_.
    if (buttonId >= 0 && buttonId < static_cast<int>(tabContents.size()))
        if (GameObject* panel = UiSystem::FindObject(gameObject(), tabContents[buttonId]))
            panel->SetActive(true);
    for (int i = 0; i < static_cast<int>(tabButtons.size()); ++i) {
        GameObject* tab = UiSystem::FindObject(gameObject(), tabButtons[i]);
        if (!tab) continue;
        bool chosen = i == buttonId;
        if (auto* background = tab->GetComponent<ui::Image>())
            background->color = chosen ? unSelecteedColor : selectedColor;
        if (auto* label = UiSystem::Find<ui::Text>(*tab, "Label"))
            label->color = chosen ? selectedColor : Color::White();
        if (auto* icon = UiSystem::Find<ui::Image>(*tab, "Icon"))
            icon->color = chosen ? selectedColor : Color::White();
    }
    selected_ = buttonId;
}

}  // namespace quillet
