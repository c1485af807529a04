/*
 * Starts the next match of the machine's MatchRequest without a button press. Update polls until
 * the controller is signed in and the loading layer is gone, names the account if needed, then
 * runs the ready step, which launches StartAfterDelay. That routine waits out the delay, the hold
 * and a missing nickname before it calls StartIngame.
 */
#include "game/outgame/OutgameStandIn.h"

#include "engine/Machine.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/MatchRequest.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/OutgameUi.h"
#include "game/outgame/popups/UIPopupNickname.h"
#include "game/ui/UIManager.h"

namespace quillet {

void OutgameStandIn::Update() {
    if (signedIn || naming_) return;
    auto* lobby = OutgameController::Instance(machine());
    auto* account = ServerNetworkManager::Instance(machine());
    auto* ui = OutgameUi::Instance(machine());
    if (!lobby || !account || !lobby->signedIn() || lobby->reporting()) return;
    if (ui && ui->IsCanvasShowing(OutgameUi::kLoadingCanvas)) return;
    auto* request = machine().services().Get<MatchRequest>();
    // The answer to the naming may come after this component is gone; the Ref then tests false and
    // the step does nothing.
    Ref<OutgameStandIn> self(this);
    auto ready = [self] {
        if (!self) return;
        self->naming_ = false;
        self->signedIn = true;
        auto* request = self->machine().services().Get<MatchRequest>();
        if (!request || request->matchesLeft <= 0 || self->started_) return;
        self->started_ = true;
        --request->matchesLeft;
        self->StartRoutine(self->StartAfterDelay(request->startDelay));
    };
    if (request && !request->nickname.empty() && account->Account().NickNameWithoutTail().empty()) {
        // What the nickname popup would take from the player.
        naming_ = true;
        // Both callbacks are the same step, so whichever runs clears naming_ and goes on. naming_
        // is set beforehand, so even an immediate answer is not overwritten.
        account->SetPlayerName(request->nickname, ready, ready);
        return;
    }
    ready();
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
               !me->Account().NickNameWithoutTail().empty();
    });
    auto* lobby = OutgameController::Instance(machine());
    if (!request || !lobby) co_return;
    // Makes the following start wait at the hold above until something clears it.
    if (request->holdAfterMatch) request->hold = true;
    if (request->privateRoom.empty())
        lobby->StartIngame(std::nullopt, true, request->mode);
    else
        lobby->StartIngame(request->privateRoom, !request->create,
                           request->create ? request->mode : GameplayModeType::UNSET);
}

}  // namespace quillet
