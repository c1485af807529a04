/*
 * Fills one leaderboard row from values handed in by the caller. Each value is written to a text
 * child found by its path, and a child that is not found is simply skipped.
 */
#include "game/outgame/popups/ListItemRank.h"

#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace quillet {

// A negative `idx` is shown as "#-", while 7 gives "#7".
void ListItemRank::SetRankItemValue(int idx, int score, const std::string& name, bool isMine) {
    isMine_ = isMine;
    // The gold row takes dark text so it stays readable.
    Color text = isMine ? Color{0.07f, 0.09f, 0.15f, 1.0f} : Color{0.97f, 0.98f, 0.99f, 1.0f};
    auto set = [&](const std::string& path, std::string value) {
        if (auto* t = ui::UiSystem::Find<ui::Text>(gameObject(), path)) {
            t->localisationKey.clear();
            t->text = std::move(value);
            t->color = text;
            t->bold = isMine;
        }
    };
    set(rankText, idx >= 0 ? "#" + std::to_string(idx) : "#-");
    set(scoreText, std::to_string(score));
    set(nameText, name);
    // Rows of other players keep the background they already have.
    if (isMine)
        if (auto* back = ui::UiSystem::Find<ui::Image>(gameObject(), background))
            back->color = myBackground;
}

}  // namespace quillet
