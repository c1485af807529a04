#pragma once

namespace quillet {

/// The backend's answer to a match report, as the lobby shows it. Fields the answer lacks keep
/// these defaults.
struct GameCompleteResultData {
    int previousLevel = 0;
    int currentLevel = 1;
    bool reachedMaxLevel = false;
    int requiredEXP = 100;
    int currentEXP = 50;
    int rewardCoin = 1;
    int rewardExp = 1;
    int currentElo = 1500;
    int rankByElo = 1;
};

}  // namespace quillet
