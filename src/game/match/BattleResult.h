#pragma once

#include <string>

namespace quillet {

/// One row of a match's result.
struct BattleResult {
    std::string playerName;
    bool isMine = false;
    bool isAlly = false;
    bool belongsToWinnerTeam = false;
    bool belongsToLoserTeam = false;
    bool belongsToLocalPlayerCharacterTeam = false;
    int kills = 0;
    int deaths = 0;
    int assists = 0;
    int score = 0;
    int elo = 1500;
};

}  // namespace quillet
