#pragma once

#include <vector>

#include "game/match/BattleResult.h"
#include "game/match/MatchTypes.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterScore;

/// The match's standings: rankings for the scoreboards, whether the local team is winning, the
/// game-start report, and the result rows the lobby reports after the match.
class ScoreBoardController : public NetworkBehaviour {
public:
    bool isGameStarted = false;

    static ScoreBoardController* Instance(Machine& machine);

    /// Score, then kills (most), deaths (fewest), assists (most); scene order among equals.
    static std::vector<CharacterScore*> GetCurrentScoreListForRumble(Machine& machine);
    /// Score only, scene order among equals.
    static std::vector<CharacterScore*> GetCurrentScoreListForIO(Machine& machine);

    int MyTeamScore() const;
    int EnemyTeamScore() const;
    bool DoesMyTeamWin() const { return MyTeamScore() > EnemyTeamScore(); }
    bool DoesMyTeamLose() const { return MyTeamScore() < EnemyTeamScore(); }

    void ReportStartGame();
    /// In the io mode, records the result (the death menu calls this each time it opens).
    void TrySaveResult();
    /// Records the result rows of the match now, replacing any pending ones.
    void SaveGameResult();
    /// The rows SaveGameResult would record.
    std::vector<BattleResult> BuildResult() const;

    void OnRoomPropertiesUpdate(const room::PropertyTable& changed) override;

private:
    GameplayModeType Mode() const;
};

}  // namespace quillet
