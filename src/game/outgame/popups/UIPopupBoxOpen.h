#pragma once

#include <string>

#include "game/ui/UIPopup.h"

namespace quillet {

struct HeroModel;
class ListItemHero;

/// What came out of a box: the hero's card, revealed with a flash as it grows from nothing, and
/// for a hero the player already had, the coins given instead.
class UIPopupBoxOpen : public UIPopup {
public:
    /// Where the card (built from `cardTree`) sits, its name, and the texts.
    std::string heroSlot = "Panel/Card Slot";
    std::string cardTree = "Hero Card";
    std::string infoText = "Panel/Info";
    std::string compensationBackground = "Panel/Compensation";
    std::string compensationAmountText = "Panel/Compensation/Amount";
    /// The glow behind the card, in the hero's rank colour.
    std::string glow = "Panel/Glow";
    /// Seconds the card takes to grow to its size.
    float revealTime = 0.45f;

    static void Describe(Fields<UIPopupBoxOpen>& f) {
        DescribePopup(f);
        f.add("cardTree", &UIPopupBoxOpen::cardTree).add("revealTime", &UIPopupBoxOpen::revealTime);
    }

    /// Only a warning: the popup shows a box's outcome.
    void Open() override;
    void OpenWithValues(const HeroModel& newHeroModel, bool isNew, int compensationAmount);

    /// The card showing the hero (built at the first opening).
    ListItemHero* heroItem();

protected:
    void Wire() override;

private:
    Routine Reveal();
    RoutineHandle reveal_;
};

}  // namespace quillet
