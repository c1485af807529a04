#include "game/outgame/OutgameStandIn.h"

#include "engine/Machine.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/MatchRequest.h"
#include "game/flow/OptionManager.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/flow/SceneChangeManager.h"
#include "game/outgame/popups/UIPopupGameReward.h"
#include "game/outgame/popups/UIPopupNickname.h"
#include "game/outgame/popups/UIPopupResult.h"
#include "game/presentation/SoundManager.h"
#include "game/ui/UIManager.h"

namespace quillet {

void OutgameStandIn::Start() {
    if (auto* sound = SoundManager::Instance(machine())) sound->PlayBGMforMain();
    auto* account = ServerNetworkManager::Instance(machine());
    if (!account) {
        machine().log().Error("OutgameStandIn.Start: no ServerNetworkManager");
        return;
    }
    if (auto* options = OptionManager::Instance(machine())) {
        if (options->LoginMode() == OptionManager::LoginModeType::UNSET)
            options->SaveLoginMode(OptionManager::LoginModeType::GUEST);
    }
    // A guest signs in with the device's identifier.
    account->AuthKey = machine().device().uniqueId;
    machine().log().Info("OutgameController.OnRetrieveAuthkey");
    Ref<OutgameStandIn> self(this);
    account->Login(
        [self] {
            if (self) self->OnLogInComplete();
        },
        [self](const std::string& reason) {
            if (!self) return;
            self->lastFailure = reason;
            self->machine().log().Warning(
                "OutgameController.OnLogInFailure: " +
                self->machine().localisation().Get("UI.Message." + reason));
        });
}

OutgameStandIn::Report OutgameStandIn::ComputeReport(Machine& machine) {
    Report r;
    auto* info = PlayerInfoManager::Instance(machine);
    auto* net = RealtimeNetworkManager::Instance(machine);
    if (!info || !info->lastBattleResult) return r;
    const auto& rows = *info->lastBattleResult;
    r.playerCount = static_cast<int>(rows.size());
    long long eloSum = 0;
    int counted = 0;
    bool team = info->lastBattleGameplayMode == GameplayModeType::TEAM_DEATHMATCH;
    for (size_t i = 0; i < rows.size(); ++i) {
        const BattleResult& row = rows[i];
        if (row.isMine) {
            if (!team) {
                r.score = row.score;
                r.rank = static_cast<int>(i) + 1;
            } else if (row.belongsToWinnerTeam) {
                r.rank = 1;
            } else if (row.belongsToLoserTeam) {
                r.rank = r.playerCount;
            } else {
                r.rank = std::max(1, r.playerCount / 2);
            }
            continue;
        }
        if (!team || row.belongsToLocalPlayerCharacterTeam) {
            eloSum += row.elo;
            ++counted;
        }
    }
    if (team) r.score = 0;
    int average = counted > 0 ? static_cast<int>(eloSum / counted) : 0;
    r.enemyElo = average == 0 ? 1500 : average;
    r.mode = net && net->CurrentRoomName() ? -1 : 1;
    return r;
}

void OutgameStandIn::OnLogInComplete() {
    auto* request = machine().services().Get<MatchRequest>();
    auto* me = ServerNetworkManager::Instance(machine());
    if (me && request && !request->nickname.empty() && me->NickNameWithoutTail().empty()) {
        Ref<OutgameStandIn> self(this);
        auto go = [self] {
            if (self) self->AfterName();
        };
        me->SetPlayerName(request->nickname, go, go);
        return;
    }
    AfterName();
}

void OutgameStandIn::AfterName() {
    signedIn = true;
    // A player without a name takes one before anything else; the popup stays until then.
    if (auto* me = ServerNetworkManager::Instance(machine());
        me && me->NickNameWithoutTail().empty())
        if (auto* popup = UIManager::FindPopup<UIPopupNickname>(machine())) popup->Open();
    auto* info = PlayerInfoManager::Instance(machine());
    auto* account = ServerNetworkManager::Instance(machine());
    auto* net = RealtimeNetworkManager::Instance(machine());
    if (net && !net->RecentDisconnectReason.empty()) {
        machine().log().Info("OutgameStandIn: " + net->RecentDisconnectReason);
        net->RecentDisconnectReason.clear();
    }
    if (info && info->lastBattleResult && account) {
        Report r = ComputeReport(machine());
        Ref<OutgameStandIn> self(this);
        std::vector<BattleResult> rows = *info->lastBattleResult;
        account->ReportGameComplete(
            r.score, r.rank, r.playerCount, r.enemyElo, r.mode,
            [self, rows](const GameCompleteResultData& data) {
                if (!self) return;
                self->lastReward = data;
                self->ShowResult(rows, data);
                if (auto* i = PlayerInfoManager::Instance(self->machine()))
                    i->lastBattleResult.reset();
                self->StartNextMatch();
            },
            [self] {
                if (self) self->StartNextMatch();
            });
        return;
    }
    StartNextMatch();
}

void OutgameStandIn::ShowResult(const std::vector<BattleResult>& rows,
                                const GameCompleteResultData& data) {
    // The full result first, the coins it brought over it.
    if (auto* result = UIManager::FindPopup<UIPopupResult>(machine())) {
        int next = data.reachedMaxLevel ? data.currentLevel : data.currentLevel + 1;
        result->OpenWithValues(rows, data.previousLevel, data.currentLevel, next,
                               data.reachedMaxLevel, data.requiredEXP, data.currentEXP,
                               data.rewardCoin, data.rewardExp, data.currentElo, data.rankByElo);
    }
    if (auto* reward = UIManager::FindPopup<UIPopupGameReward>(machine())) {
        reward->Open();
        reward->Refresh(data.rewardCoin);
    }
}

void OutgameStandIn::StartNextMatch() {
    auto* request = machine().services().Get<MatchRequest>();
    if (!request || request->matchesLeft <= 0) return;
    --request->matchesLeft;
    StartRoutine(StartAfterDelay(request->startDelay));
}

Routine OutgameStandIn::StartAfterDelay(float seconds) {
    auto* request = machine().services().Get<MatchRequest>();
    co_await Wait(seconds);
    // The lobby screen may fill the request while it holds, so it is read only once released.
    co_await Until([request] { return !request || !request->hold; });
    // Nobody plays under an empty name where the screen can ask for one.
    Machine* m = &machine();
    co_await Until([m] {
        auto* me = ServerNetworkManager::Instance(*m);
        return !UIManager::FindPopup<UIPopupNickname>(*m) || !me ||
               !me->NickNameWithoutTail().empty();
    });
    auto* net = RealtimeNetworkManager::Instance(machine());
    if (request && net) {
        if (request->privateRoom.empty()) {
            net->currentRoomName.reset();
            net->joinMode = true;
            net->gameplayMode = request->mode;
        } else {
            net->currentRoomName = request->privateRoom;
            net->joinMode = !request->create;
            net->gameplayMode = request->create ? request->mode : GameplayModeType::UNSET;
        }
    }
    if (request && request->holdAfterMatch) request->hold = true;
    if (auto* scenes = SceneChangeManager::Instance(machine())) scenes->LoadInGame();
}

}  // namespace quillet
