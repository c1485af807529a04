#include "game/hud/UIViewScoreboardIO.h"

#include "game/character/CharacterScore.h"
#include "game/hud/ListItemScoreIO.h"
#include "game/match/PlayerPropertyKeys.h"
#include "game/match/ScoreBoardController.h"

namespace quillet {

std::vector<CharacterScore*> UIViewScoreboardIO::Ranking() {
    return ScoreBoardController::GetCurrentScoreListForIO(machine());
}

std::vector<std::string_view> UIViewScoreboardIO::PropertyKeys() const {
    return {PlayerPropertyKeys::score, PlayerPropertyKeys::team};
}

void UIViewScoreboardIO::Fill(ListItemScore& row, CharacterScore& score, const std::string& name,
                              bool isMine, bool isEnemy) {
    // A row of another kind (a template of another board) shows the name and score alone.
    if (auto* r = dynamic_cast<ListItemScoreIO*>(&row))
        r->UpdateEntity(name, score.Score(), isMine, isEnemy);
    else
        row.UpdateEntity(name, score.Score(), isMine, isEnemy);
}

}  // namespace quillet
