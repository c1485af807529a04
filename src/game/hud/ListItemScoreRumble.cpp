/*
 * Adds kills, deaths and assists to the base row, each written as a whole number in the row's
 * colour.
 */
#include "game/hud/ListItemScoreRumble.h"

namespace quillet {

void ListItemScoreRumble::HideValues() {
    ListItemScore::HideValues();
    for (const std::string* label : {&killsText, &deathText, &assistsText}) HideLabel(*label);
}

void ListItemScoreRumble::UpdateEntity(const std::string& name, int score, int kills, int deaths,
                                       int assists, bool isMine, bool isEnemy) {
    // The base call covers only name and score; the three labels below need the colour worked out
    // again.
    ListItemScore::UpdateEntity(name, score, isMine, isEnemy);
    Color colour = RowColor(isMine, isEnemy);
    SetLabel(killsText, std::to_string(kills), colour);
    SetLabel(deathText, std::to_string(deaths), colour);
    SetLabel(assistsText, std::to_string(assists), colour);
}

}  // namespace quillet
