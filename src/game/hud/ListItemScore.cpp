/*
 * Paints one row of a score list by finding its labels by path under the row's object and giving
 * them text and colour. UpdateEntity handles the name and the value; SetValues builds on it for a
 * ranked result, adding the place, the bold type and the back's tint. A path that finds nothing is
 * skipped, so a row may lack a label.
 */
#include "game/hud/ListItemScore.h"

#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/hud/HudText.h"
#include "game/match/BattleResult.h"

namespace quillet {

Color ListItemScore::RowColor(bool isMine, bool isEnemy) const {
    if (isMine) return myColor;
    return isEnemy ? enemyColor : allyColor;
}

void ListItemScore::SetLabel(const std::string& path, const std::string& value, const Color& colour,
                             bool fitted) {
    auto* t = ui::UiSystem::Find<ui::Text>(gameObject(), path);
    if (!t) return;
    t->localisationKey.clear();
    if (fitted)
        SetFittedText(*t, value);
    else if (t->text != value)
        t->text = value;
    t->color = colour;
}

void ListItemScore::HideLabel(const std::string& path) {
    // The text stays in place, so the next SetLabel brings the label back just by giving it a
    // colour.
    if (auto* t = ui::UiSystem::Find<ui::Text>(gameObject(), path)) t->color = Color{0, 0, 0, 0};
}

// The rank label is left alone here; ListItemBeadCount hides it in its override.
void ListItemScore::HideValues() {
    HideLabel(nameText);
    HideLabel(valueText);
}

void ListItemScore::UpdateEntity(const std::string& name, int value, bool isMine, bool isEnemy) {
    Color colour = RowColor(isMine, isEnemy);
    SetLabel(nameText, name, colour, true);
    SetLabel(valueText, std::to_string(value), colour);
}

void ListItemScore::SetValues(int place, const BattleResult& entry) {
    // RowColor tests isMine first, so an own entry keeps the own colour whatever isAlly says.
    bool isEnemy = !entry.isMine && !entry.isAlly;
    Color colour = RowColor(entry.isMine, isEnemy);
    UpdateEntity(entry.playerName, entry.score, entry.isMine, isEnemy);
    SetLabel(rankText, std::to_string(place), colour);
    for (const std::string* label : {&nameText, &valueText, &rankText})
        if (auto* t = ui::UiSystem::Find<ui::Text>(gameObject(), *label)) t->bold = entry.isMine;
    if (auto* back = ui::UiSystem::Find<ui::Image>(gameObject(), background))
        back->color = entry.isMine ? Color{colour.r, colour.g, colour.b, 0.16f}
                                   : Color{1.0f, 1.0f, 1.0f, 0.04f};
    gameObject().SetActive(true);
}

}  // namespace quillet
