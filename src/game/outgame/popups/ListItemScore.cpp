/*
 * Fills one score row from a match result. One colour, chosen from whose entry it is, goes to all
 * three texts and, for the own player, also tints the background.
 */
#include "game/outgame/popups/ListItemScore.h"

#include "engine/GameObject.h"
#include "engine/TextFormat.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/match/BattleResult.h"

namespace quillet {

// `isMine` is tested first, so the own entry gets `myColor` whatever its `isAlly` says.
Color ListItemScore::ColorFor(const BattleResult& entry) const {
    if (entry.isMine) return myColor;
    return entry.isAlly ? allyColor : enemyColor;
}

void ListItemScore::SetValues(int place, const BattleResult& entry) {
    Color colour = ColorFor(entry);
    auto set = [&](const std::string& path, std::string value) {
        if (auto* t = ui::UiSystem::Find<ui::Text>(gameObject(), path)) {
            t->localisationKey.clear();
            t->text = std::move(value);
            t->color = colour;
            t->bold = entry.isMine;
        }
    };
    set(rankText, std::to_string(place));
    set(nameText, entry.playerName);
    set(scoreText, FormatValue(FormatArg(entry.score), "#,###0.#").text);
    // Both cases write the background, so a row that is filled again keeps no tint from its
    // previous entry.
    if (auto* back = ui::UiSystem::Find<ui::Image>(gameObject(), background))
        back->color = entry.isMine ? Color{colour.r, colour.g, colour.b, 0.16f}
                                   : Color{1.0f, 1.0f, 1.0f, 0.04f};
    // The row is activated last, with its contents already set.
    gameObject().SetActive(true);
}

}  // namespace quillet
