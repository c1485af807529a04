/*
 * Writes the io rows through the base's label helpers, with the points in their own fixed blue
 * and, on the side ranking, a place number that is recoloured but not rewritten.
 */
#include "game/hud/ListItemScoreIO.h"

#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/hud/HudFormat.h"

namespace quillet {

void ListItemScoreIO::UpdateEntity(const std::string& name, int score, bool isMine, bool isEnemy) {
    SetLabel(nameText, name, RowColor(isMine, isEnemy), true);
    SetLabel(valueText, HudFormat::PointsText(score), kPointsBlue);
}

void ListItemBeadCount::HideValues() {
    ListItemScoreIO::HideValues();
    HideLabel(rankText);
}

void ListItemBeadCount::UpdateEntity(const std::string& name, int score, bool isMine,
                                     bool isEnemy) {
    ListItemScoreIO::UpdateEntity(name, score, isMine, isEnemy);
    // HideValues made the number transparent, so each update has to give it its white again.
    if (auto* t = ui::UiSystem::Find<ui::Text>(gameObject(), rankText))
        t->color = Color{1.0f, 1.0f, 1.0f, 1.0f};
}

}  // namespace quillet
