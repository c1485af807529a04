/*
 * Keeps the two sides of a team match even and their scores shared. The master client hands out
 * teams by counting the characters in the scenes; if a full room is still uneven, it takes a
 * character off the larger side and deals it out again. Points go by remote call to the master
 * client, which adds them up and writes the totals as room properties, and property updates carry
 * those into the fields ScoreOf reads.
 */
#include "game/match/TeamController.h"

#include <algorithm>

#include "engine/Machine.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/match/CharacterTeam.h"
#include "game/match/TimeController.h"
#include "services/room/NetworkView.h"

namespace quillet {

TeamController* TeamController::Instance(Machine& machine) {
    return machine.Instance<TeamController>();
}

bool TeamController::IsTeamMode() const {
    auto* net = RealtimeNetworkManager::Instance(machine());
    return net && net->GameplayMode() == GameplayModeType::TEAM_DEATHMATCH;
}

int TeamController::ScoreOf(CharacterTeamType team) const {
    switch (team) {
        case CharacterTeamType::TEAM_1:
            return team1Score;
        case CharacterTeamType::TEAM_2:
            return team2Score;
        case CharacterTeamType::NONE:
            return 0;
    }
    // Reached only by a value that matches no enumerator, which a cast from an integer can
    // produce.
    return 0;
}

void TeamController::AssignTeam() {
    RoomService* r = room();
    if (!r || !r->isMasterClient() || !IsTeamMode()) return;
    // Each pass moves at most one character off the larger side of a full room,
    // so this ends.
    for (int pass = 0; pass <= kNumberOfPlayers; ++pass) {
        int first = 0, second = 0;
        std::vector<CharacterTeam*> queue;
        auto all = machine().scenes().FindObjectsOfType<CharacterTeam>();
        for (CharacterTeam* t : all) {
            if (t->ShouldNotAssignedToAnyTeam) continue;
            switch (t->Team()) {
                case CharacterTeamType::TEAM_1:
                    ++first;
                    break;
                case CharacterTeamType::TEAM_2:
                    ++second;
                    break;
                case CharacterTeamType::NONE:
                    queue.push_back(t);
                    break;
            }
        }
        for (CharacterTeam* t : queue) {
            // A tie goes to TEAM_1. From 1 vs 1 with two waiting, the first makes it 2 vs 1 and
            // the second 2 vs 2.
            if (second < first) {
                t->SetTeam(CharacterTeamType::TEAM_2);
                ++second;
            } else {
                t->SetTeam(CharacterTeamType::TEAM_1);
                ++first;
            }
        }
        machine().log().Infof("TeamController.AssignTeam: {} vs {}", first, second);
        // A room that isn't full may stay uneven, since later arrivals fill the smaller side.
        if (first == second || first + second != kNumberOfPlayers) return;

        machine().log().Info("TeamController.AssignTeam: The balance is broken!");
        CharacterTeamType larger =
            first > second ? CharacterTeamType::TEAM_1 : CharacterTeamType::TEAM_2;
        CharacterTeam* newest = nullptr;
        // Starting at -1 lets a character without a view, counted as id 0, still be picked when no
        // other has a higher id.
        int newestView = -1;
        for (CharacterTeam* t : all) {
            if (t->Team() != larger) continue;
            NetworkView* v = t->view();
            int id = v ? v->viewId : 0;
            if (id > newestView) {
                newestView = id;
                newest = t;
            }
        }
        if (!newest) return;
        // With no team, the character joins the queue of the next pass and lands on the smaller
        // side: in a room of six, 4 vs 2 becomes 3 vs 2, then 3 vs 3.
        newest->SetTeam(CharacterTeamType::NONE);
        machine().log().Info("TeamController.AssignTeam: Reset " + newest->DisplayName() +
                             "'s team.");
    }
}

void TeamController::IncrementScoreForMyTeam(CharacterTeamType teamId, int amount) {
    if (!IsTeamMode()) return;
    auto* timer = TimeController::Instance(machine());
    if (!timer || timer->timerMode != TimerModeType::FIGHTING) return;
    if (NetworkView* v = view())
        v->Call("RPCIncrementTeamScore", CallTarget::Master(), static_cast<int>(teamId), amount);
}

void TeamController::RPCIncrementTeamScore(int team, int amount) {
    RoomService* r = room();
    if (!r || !r->isMasterClient() || !IsTeamMode()) return;
    room::PropertyTable update;
    if (team == static_cast<int>(CharacterTeamType::TEAM_1)) {
        team1Score += amount;
        // The new total is sent, not the amount added, so receivers can simply overwrite their
        // field and a repeated update does no harm.
        update.Set(team1ScoreKey, room::Value(static_cast<int32_t>(team1Score)));
    } else if (team == static_cast<int>(CharacterTeamType::TEAM_2)) {
        team2Score += amount;
        update.Set(team2ScoreKey, room::Value(static_cast<int32_t>(team2Score)));
    } else {
        return;
    }
    r->SetRoomProperties(update);
}

void TeamController::OnRoomPropertiesUpdate(const room::PropertyTable& changed) {
    if (const room::Value* v = changed.Find(team1ScoreKey))
        if (const int32_t* i = v->get<int32_t>()) team1Score = *i;
    if (const room::Value* v = changed.Find(team2ScoreKey))
        if (const int32_t* i = v->get<int32_t>()) team2Score = *i;
}

}  // namespace quillet
