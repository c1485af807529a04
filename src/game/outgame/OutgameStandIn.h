#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "game/backend/GameCompleteResultData.h"
#include "game/match/BattleResult.h"

namespace quillet {

/// The lobby until its screens exist: signs in as a guest, reports the last match's result, and
/// starts the next match of the machine's MatchRequest. What a player would click, done at once.
class OutgameStandIn : public Component {
public:
    void Start() override;

    /// The reward of the last report, for the simulator's summary.
    std::optional<GameCompleteResultData> lastReward;
    bool signedIn = false;
    std::string lastFailure;

    /// The arguments of the match report from the pending result rows, as the lobby computes them:
    /// score, placing, player count, the average rating of the rows that count, private or not.
    struct Report {
        int score = 0, rank = 1, playerCount = 0, enemyElo = 1500, mode = 1;
    };
    static Report ComputeReport(Machine& machine);

private:
    void OnLogInComplete();
    void AfterName();
    void StartNextMatch();
    void ShowResult(const std::vector<BattleResult>& rows, const GameCompleteResultData& data);
    Routine StartAfterDelay(float seconds);
};

}  // namespace quillet
