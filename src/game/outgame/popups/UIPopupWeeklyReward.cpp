/*
 * Fills two reward popups with numbers and localised box counts, both worded by Boxes. The weekly
 * popup shows values its caller passes to Refresh, and refreshes the lobby as it closes. The table
 * popup builds its text anew on each opening, so it follows the language current then.
 */
#include "game/outgame/popups/UIPopupWeeklyReward.h"

#include "engine/Machine.h"
#include "engine/ui/Text.h"
#include "game/outgame/OutgameActions.h"

namespace quillet {

namespace {

// Only a count of exactly 1 takes the singular key; 0 takes the plural one.
std::string Boxes(Machine& machine, int count) {
    return machine.localisation().Format(count == 1 ? "UI.Shop.Box.Singular" : "UI.Shop.Box",
                                         {count});
}

}  // namespace

void UIPopupWeeklyReward::Wire() {
    OnButton("Panel/OK", &UIPopupWeeklyReward::Close);
}

void UIPopupWeeklyReward::Refresh(int lastElo, int receivedBox) {
    if (auto* t = Find<ui::Text>(eloText)) t->text = "Elo: " + std::to_string(lastElo);
    if (auto* t = Find<ui::Text>(receivedBoxNumberText))
        t->text = "x" + std::to_string(receivedBox);
    if (auto* t = Find<ui::Text>(receivedBoxText)) t->text = Boxes(machine(), receivedBox);
}

void UIPopupWeeklyReward::Close() {
    // During either transition the call does nothing, so no lobby refresh is started either.
    if (isOpening || isClosing) return;
    OutgameActions::RefreshLobby(machine());
    UIPopup::Close();
}

void UIPopupRewardInfo::Wire() {
    OnButton("Panel/OK", &UIPopupRewardInfo::Close);
    OnButton("Panel/Close", &UIPopupRewardInfo::Close);
}

std::string UIPopupRewardInfo::Description(Machine& machine) {
    std::string text = machine.localisation().Get("UI.RewardInfo.Desc");
    text += "\n\n0001 ~ 1499: " + Boxes(machine, 1);
    const std::pair<const char*, int> bands[] = {{"1500 ~ 1549", 2},
                                                 {"1550 ~ 1649", 3},
                                                 {"1650 ~ 1799", 4},
                                                 {"1800 ~ 1999", 5},
                                                 {"2000 ~ 9999", 6}};
    for (auto [band, boxes] : bands)
        text += "\n" + std::string(band) + ": " + Boxes(machine, boxes);
    return text;
}

void UIPopupRewardInfo::Open() {
    if (auto* t = Find<ui::Text>(descText)) {
        // The table is composed text with no key of its own, so the label's key is cleared before
        // the text is set.
        t->localisationKey.clear();
        t->text = Description(machine());
    }
    UIPopup::Open();
}

}  // namespace quillet
