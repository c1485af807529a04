/*
 * Shows the level just reached and the number of boxes it brings; OpenWithValues opens the popup
 * first and then fills both texts.
 */
#include "game/outgame/popups/UIPopupLevelup.h"

#include "engine/Machine.h"
#include "engine/ui/Text.h"

namespace quillet {

void UIPopupLevelup::Wire() {
    OnButton("Panel/OK", &UIPopupLevelup::Close);
}

// There is no level to show here, so callers use OpenWithValues.
void UIPopupLevelup::Open() {
    WarnOpenWithoutValues("UIPopupLevelup");
}

void UIPopupLevelup::OpenWithValues(int level, int rewardBoxCount) {
    UIPopup::Open();
    if (auto* t = Find<ui::Text>(newLevelText)) t->text = "LEVEL " + std::to_string(level);
    if (auto* t = Find<ui::Text>(rewardDescText)) {
        t->SetLocalisationKey("UI.Levelup.Reward");
        t->SetFormatArgs({rewardBoxCount});
    }
}

}  // namespace quillet
