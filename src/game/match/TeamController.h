#pragma once

#include "engine/Fields.h"
#include "game/match/MatchTypes.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

/// Assigns teams in the team mode (master client only, keeping the sides balanced) and keeps the
/// two team scores as room properties.
class TeamController : public NetworkBehaviourWithCalls<TeamController> {
public:
    static constexpr const char* team1ScoreKey = "team_1_score";
    static constexpr const char* team2ScoreKey = "team_2_score";

    int team1Score = 0;
    int team2Score = 0;

    static void Calls(RemoteCalls<TeamController>& c) {
        c.on("RPCIncrementTeamScore", &TeamController::RPCIncrementTeamScore);
    }

    static TeamController* Instance(Machine& machine);

    int Team1Score() const { return team1Score; }
    int Team2Score() const { return team2Score; }
    int ScoreOf(CharacterTeamType team) const;

    /// Gives every character without a team one (master client, team mode only).
    void AssignTeam();
    /// On the killer's machine: team points through the master client, during the team fight only.
    void IncrementScoreForMyTeam(CharacterTeamType teamId, int amount);
    void RPCIncrementTeamScore(int team, int amount);

    void OnRoomPropertiesUpdate(const room::PropertyTable& changed) override;

private:
    bool IsTeamMode() const;
};

}  // namespace quillet
