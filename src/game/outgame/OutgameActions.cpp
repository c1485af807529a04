/*
 * Passes the popups' requests on to the service or component that can answer them, looked up from
 * the machine on each call, and keeps no state of its own. A match start goes through the shared
 * MatchRequest rather than the lobby controller, while adverts and guest binding go to the
 * controller. When the target is absent, the name getters give an empty string, the refresh does
 * no more than log its debug line, and the others log a warning.
 */
#include "game/outgame/OutgameActions.h"

#include "engine/Machine.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/MatchRequest.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/UIViewOutgameMain.h"

namespace quillet {

bool OutgameActions::StartIngame(Machine& machine, std::optional<std::string> roomName,
                                 bool isJoinMode, GameplayModeType gameplayMode) {
    // The lobby holds the next match until the player starts it; this releases it.
    auto* request = machine.services().Get<MatchRequest>();
    if (!request || !request->hold) {
        machine.log().Warning("OutgameActions.StartIngame: no match is waiting to start");
        return false;
    }
    request->mode = gameplayMode;
    request->privateRoom = roomName.value_or(std::string());
    // Creating needs both a name and create mode: "1234" with isJoinMode false gives true, while
    // no name gives false in either mode.
    request->create = roomName.has_value() && !isJoinMode;
    // Released last, once mode, room and create are filled in. Another call then finds hold false
    // and is refused until something sets it again.
    request->hold = false;
    machine.log().Infof("OutgameActions.StartIngame: {} {} mode {}",
                        roomName ? *roomName : std::string("(public)"),
                        isJoinMode ? "join" : "create", static_cast<int>(gameplayMode));
    return true;
}

std::string OutgameActions::FullNickname(Machine& machine) {
    auto* account = ServerNetworkManager::Instance(machine);
    return account ? account->Account().nickName : std::string();
}

std::string OutgameActions::NicknameWithoutTail(Machine& machine) {
    auto* account = ServerNetworkManager::Instance(machine);
    return account ? account->Account().NickNameWithoutTail() : std::string();
}

void OutgameActions::ShowRewardAds(Machine& machine, std::function<void()> onSuccessfullyAdded) {
    if (auto* lobby = OutgameController::Instance(machine))
        lobby->ShowRewardAds(std::move(onSuccessfullyAdded));
    else
        machine.log().Warning("OutgameActions.ShowRewardAds: no lobby controller");
}

void OutgameActions::BindGuestAccount(Machine& machine) {
    if (auto* lobby = OutgameController::Instance(machine))
        lobby->BindAuthToExistingGuestAccount();
    else
        machine.log().Warning("OutgameActions.BindGuestAccount: no lobby controller");
}

void OutgameActions::RefreshLobby(Machine& machine) {
    machine.log().Debug("OutgameActions.RefreshLobby");
    if (auto* screen = UIViewOutgameMain::Instance(machine)) screen->Refresh();
}

}  // namespace quillet
