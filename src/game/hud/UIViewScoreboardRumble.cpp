/*
 * Supplies what the deathmatch board adds to the score list it derives from: the order of the
 * characters, the player property keys it names, and the way one character's numbers go into a
 * row.
 */
#include "game/hud/UIViewScoreboardRumble.h"

#include "game/character/CharacterScore.h"
#include "game/hud/ListItemScoreRumble.h"
#include "game/match/PlayerPropertyKeys.h"
#include "game/match/ScoreBoardController.h"

namespace quillet {

std::vector<CharacterScore*> UIViewScoreboardRumble::Ranking() {
    return ScoreBoardController::GetCurrentScoreListForRumble(machine());
}

// The kill, die, assist and score keys match the four numbers Fill reads, so a change to one list
// calls for a look at the other.
std::vector<std::string_view> UIViewScoreboardRumble::PropertyKeys() const {
    return {PlayerPropertyKeys::scoreKill, PlayerPropertyKeys::scoreDie,
            PlayerPropertyKeys::scoreAssist, PlayerPropertyKeys::score, PlayerPropertyKeys::team};
}

void UIViewScoreboardRumble::Fill(ListItemScore& row, CharacterScore& score,
                                  const std::string& name, bool isMine, bool isEnemy) {
    // A row of another kind (a template of another board) shows the name and score alone.
    if (auto* r = dynamic_cast<ListItemScoreRumble*>(&row))
        r->UpdateEntity(name, score.Score(), score.KillCount(), score.DieCount(),
                        score.AssistCount(), isMine, isEnemy);
    else
        row.UpdateEntity(name, score.Score(), isMine, isEnemy);
}

}  // namespace quillet
