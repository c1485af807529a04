/*
 * Takes a signed-in lobby to its next match. Update polls until sign-in, the report and the
 * loading canvas are done, lets Name deal with a nameless account, then calls Ready, which sets
 * lobbyReady to end the polling and starts a delayed routine. The shared MatchRequest carries the
 * hold and the count of matches left.
 */
#include "game/outgame/MatchRequestPlayer.h"

#include "engine/Machine.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiSystem.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/MatchRequest.h"
#include "game/outgame/OutgameActions.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/OutgameUi.h"
#include "game/outgame/popups/UIPopupNickname.h"
#include "game/ui/UIManager.h"

namespace quillet {

void MatchRequestPlayer::Update() {
    if (lobbyReady) return;
    auto* lobby = OutgameController::Instance(machine());
    auto* account = ServerNetworkManager::Instance(machine());
    auto* ui = OutgameUi::Instance(machine());
    if (!lobby || !account || !lobby->signedIn() || lobby->reporting()) return;
    if (ui && ui->IsCanvasShowing(OutgameUi::kLoadingCanvas)) return;
    // Comes back here each frame while the name is on its way, so Ready runs only after Name has
    // nothing left to do.
    if (Name()) return;
    Ready();
}

bool MatchRequestPlayer::Name() {
    auto* request = machine().services().Get<MatchRequest>();
    auto* account = ServerNetworkManager::Instance(machine());
    // An account that already has a name keeps it; the request's nickname is for nameless ones.
    if (!request || request->nickname.empty() || !account->Account().NickNameWithoutTail().empty())
        return false;
    // A refused name leaves the popup asking the player, as it would after a typed one.
    if (naming_) return true;
    naming_ = true;
    auto* popup = UIManager::FindPopup<UIPopupNickname>(machine());
    if (popup && popup->isOpen()) {
        if (auto* field = ui::UiSystem::Find<ui::InputField>(popup->gameObject(), popup->textField))
            field->SetText(request->nickname);
        // Submits through the popup's own button handler, as if the player had typed the name.
        popup->OnChangeButton();
        return true;
    }
    Machine* m = &machine();
    Ref<MatchRequestPlayer> self(this);
    auto done = [m, self] {
        OutgameActions::RefreshLobby(*m);
        if (self) self->naming_ = false;
    };
    // The same callback serves success and failure; clearing naming_ lets Update try again if the
    // account is still nameless.
    account->SetPlayerName(request->nickname, done, done);
    return true;
}

void MatchRequestPlayer::Ready() {
    naming_ = false;
    lobbyReady = true;
    auto* request = machine().services().Get<MatchRequest>();
    if (!request || request->matchesLeft <= 0 || started_) return;
    started_ = true;
    // Counted when the match is scheduled, before the delay and the hold.
    --request->matchesLeft;
    StartRoutine(StartAfterDelay(request->startDelay));
}

Routine MatchRequestPlayer::StartAfterDelay(float seconds) {
    auto* request = machine().services().Get<MatchRequest>();
    co_await Wait(seconds);
    // The lobby screen may fill the request while it holds, so it is read only once released.
    co_await Until([request] { return !request || !request->hold; });
    // Nobody plays under an empty name where the screen can ask for one.
    Machine* m = &machine();
    co_await Until([m] {
        auto* me = ServerNetworkManager::Instance(*m);
        return !UIManager::FindPopup<UIPopupNickname>(*m) || !me ||
               !me->Account().NickNameWithoutTail().empty();
    });
    auto* lobby = OutgameController::Instance(machine());
    if (!request || !lobby) co_return;
    // Set again before the match starts, so that the next one waits for a new release.
    if (request->holdAfterMatch) request->hold = true;
    // An empty room name means public play. Otherwise the second argument is true for joining and
    // false for creating, and only a creator passes a mode.
    if (request->privateRoom.empty())
        lobby->StartIngame(std::nullopt, true, request->mode);
    else
        lobby->StartIngame(request->privateRoom, !request->create,
                           request->create ? request->mode : GameplayModeType::UNSET);
}

}  // namespace quillet
