/*
 * Ranks the characters for the scoreboards, compares the two team scores from the local hero's
 * side, and turns the standings into result rows. The match clock drives it through the room's
 * timer_mode property: FIGHTING leads to ReportStartGame, ENDING to SaveGameResult. isGameStarted
 * links the two, since nothing is saved until it is set. Saved rows go both to PlayerInfoManager
 * in memory and to WaitingGameResult in the device preferences.
 */
#include "game/match/ScoreBoardController.h"

#include <algorithm>

#include "engine/Machine.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterState.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/match/CharacterTeam.h"
#include "game/match/PlayerPropertyKeys.h"
#include "game/match/TeamController.h"
#include "game/outgame/WaitingGameResult.h"

namespace quillet {

namespace {
CharacterTeamType TeamOf(const GameObject* character) {
    if (!character) return CharacterTeamType::NONE;
    auto* t = character->GetComponent<CharacterTeam>();
    return t ? t->Team() : CharacterTeamType::NONE;
}
// Null without a room service or while the local member has no character object; both team scores
// then read 0.
GameObject* LocalHero(Machine& m) {
    RoomService* r = m.services().Get<RoomService>();
    return r ? r->localMember().characterObject() : nullptr;
}
}  // namespace

ScoreBoardController* ScoreBoardController::Instance(Machine& machine) {
    return machine.Instance<ScoreBoardController>();
}

GameplayModeType ScoreBoardController::Mode() const {
    auto* net = RealtimeNetworkManager::Instance(machine());
    return net ? net->GameplayMode() : GameplayModeType::UNSET;
}

std::vector<CharacterScore*> ScoreBoardController::GetCurrentScoreListForRumble(Machine& machine) {
    // Sorting runs from the least important criterion to the most important, because a stable sort
    // keeps the earlier order among equals. With A at 10 points and 2 kills and B at 10 points and
    // 3 kills, the kill sort puts B first and the score sort leaves it there.
    auto list = machine.scenes().FindObjectsOfType<CharacterScore>();
    // Four stable sorts; the last one is the primary key.
    std::stable_sort(list.begin(), list.end(), [](CharacterScore* a, CharacterScore* b) {
        return a->AssistCount() > b->AssistCount();
    });
    std::stable_sort(list.begin(), list.end(), [](CharacterScore* a, CharacterScore* b) {
        return a->DieCount() < b->DieCount();
    });
    std::stable_sort(list.begin(), list.end(), [](CharacterScore* a, CharacterScore* b) {
        return a->KillCount() > b->KillCount();
    });
    std::stable_sort(list.begin(), list.end(),
                     [](CharacterScore* a, CharacterScore* b) { return a->Score() > b->Score(); });
    return list;
}

std::vector<CharacterScore*> ScoreBoardController::GetCurrentScoreListForIO(Machine& machine) {
    auto list = machine.scenes().FindObjectsOfType<CharacterScore>();
    std::stable_sort(list.begin(), list.end(),
                     [](CharacterScore* a, CharacterScore* b) { return a->Score() > b->Score(); });
    return list;
}

int ScoreBoardController::MyTeamScore() const {
    GameObject* hero = LocalHero(machine());
    auto* tc = TeamController::Instance(machine());
    if (!hero || !tc) return 0;
    return tc->ScoreOf(TeamOf(hero));
}

// The enemy is found through the hero's own team: a hero on TEAM_2 gets the score of TEAM_1.
// Without a team there is no enemy and the result is 0.
int ScoreBoardController::EnemyTeamScore() const {
    GameObject* hero = LocalHero(machine());
    auto* tc = TeamController::Instance(machine());
    if (!hero || !tc) return 0;
    switch (TeamOf(hero)) {
        case CharacterTeamType::TEAM_1:
            return tc->Team2Score();
        case CharacterTeamType::TEAM_2:
            return tc->Team1Score();
        case CharacterTeamType::NONE:
            return 0;
    }
    return 0;
}

// The flag keeps a repeated FIGHTING update from reporting a second game. The in-memory result is
// cleared right away, while the stored one is dropped in the GameStart callback.
void ScoreBoardController::ReportStartGame() {
    if (isGameStarted) return;
    isGameStarted = true;
    if (auto* account = ServerNetworkManager::Instance(machine())) {
        // The callback tests this reference because the controller may be gone by the time it
        // runs.
        Ref<ScoreBoardController> self(this);
        account->GameStart([self] {
            // A new game session: a result still waiting belongs to the one before, which the
            // backend has closed; it is never reported against this one.
            if (!self || !WaitingGameResult::Waiting(self->machine().prefs())) return;
            self->machine().log().Warning(
                "ScoreBoardController.ReportStartGame: the waiting result of the previous game "
                "is dropped");
            WaitingGameResult::Drop(self->machine().prefs(), self->machine().log());
        });
    }
    if (auto* info = PlayerInfoManager::Instance(machine())) info->lastBattleResult.reset();
}

void ScoreBoardController::TrySaveResult() {
    if (Mode() == GameplayModeType::F4A_IO) SaveGameResult();
}

std::vector<BattleResult> ScoreBoardController::BuildResult() const {
    std::vector<BattleResult> rows;
    Machine& m = machine();
    auto list = Mode() == GameplayModeType::F4A_IO ? GetCurrentScoreListForIO(m)
                                                   : GetCurrentScoreListForRumble(m);
    GameObject* hero = LocalHero(m);
    CharacterTeamType localTeam = TeamOf(hero);
    int mine = MyTeamScore(), enemy = EnemyTeamScore();
    for (CharacterScore* s : list) {
        BattleResult row;
        GameObject& c = s->gameObject();
        if (auto* name = c.GetComponent<CharacterName>()) row.playerName = name->NickName();
        // Compares the objects themselves, so a bot owned by the local member does not count as
        // the local player's row.
        row.isMine = &c == hero;
        CharacterTeamType team = TeamOf(&c);
        // The scores are seen from the local side, so a row outside the local team gets the flags
        // reversed. At 12 to 9 the hero's team is marked winner and the others loser; at 9 to 9
        // neither flag is set on any row.
        if (localTeam != CharacterTeamType::NONE && localTeam == team) {
            row.belongsToWinnerTeam = mine > enemy;
            row.belongsToLoserTeam = mine < enemy;
            row.belongsToLocalPlayerCharacterTeam = true;
            row.isAlly = !row.isMine;
        } else {
            row.belongsToWinnerTeam = mine < enemy;
            row.belongsToLoserTeam = mine > enemy;
        }
        row.kills = s->KillCount();
        row.deaths = s->DieCount();
        row.assists = s->AssistCount();
        row.score = s->Score();
        row.elo = s->Elo();
        rows.push_back(row);
    }
    return rows;
}

void ScoreBoardController::SaveGameResult() {
    if (!isGameStarted) return;
    auto* info = PlayerInfoManager::Instance(machine());
    if (!info) return;
    info->lastBattleResult = BuildResult();
    info->lastBattleGameplayMode = Mode();
    // Kept on the device until the backend has it: a failed report or a restart loses nothing.
    // The room's name says public or private, and it is gone after a restart.
    auto* net = RealtimeNetworkManager::Instance(machine());
    WaitingGameResult::Keep(machine().prefs(), *info->lastBattleResult, Mode(),
                            net && net->isPrivateRoom(), machine().log());
}

// An update that lacks timer_mode, or carries it as something other than a 32-bit integer, is
// ignored.
void ScoreBoardController::OnRoomPropertiesUpdate(const room::PropertyTable& changed) {
    const room::Value* v = changed.Find(RoomPropertyKeys::timerMode);
    if (!v) return;
    const int32_t* mode = v->get<int32_t>();
    if (!mode) return;
    if (*mode == static_cast<int32_t>(TimerModeType::FIGHTING)) ReportStartGame();
    // Every mode leaves a result behind before the member leaves the room.
    if (*mode == static_cast<int32_t>(TimerModeType::ENDING)) SaveGameResult();
}

}  // namespace quillet
