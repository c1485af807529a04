/*
 * Turns match result rows into JSON, one object per row with the flags and numbers copied as they
 * are; the list function builds its array from those objects.
 */
#include "game/match/BattleResultJson.h"

namespace quillet {

nlohmann::json BattleResultJson(const BattleResult& row) {
    return {{"playerName", row.playerName},
            {"isMine", row.isMine},
            {"isAlly", row.isAlly},
            {"belongsToWinnerTeam", row.belongsToWinnerTeam},
            {"belongsToLoserTeam", row.belongsToLoserTeam},
            {"belongsToLocalPlayerCharacterTeam", row.belongsToLocalPlayerCharacterTeam},
            {"kills", row.kills},
            {"deaths", row.deaths},
            {"assists", row.assists},
            {"score", row.score},
            {"elo", row.elo}};
}

nlohmann::json BattleResultsJson(const std::vector<BattleResult>& rows) {
    // Starts as an explicit array so that no rows give [] rather than null, the value of a default
    // json object.
    nlohmann::json list = nlohmann::json::array();
    for (const BattleResult& row : rows) list.push_back(BattleResultJson(row));
    return list;
}

}  // namespace quillet
