/*
 * Shows an emoticon for showTime seconds on the machines that receive the owner's call.
 * SetEmoticon only sends; the state changes in RPCSetEmoticon, which starts the timer that sets it
 * back to NONE.
 */
#include "game/character/CharacterEmoticon.h"

#include "engine/Machine.h"
#include "game/hud/FloatingHud.h"
#include "game/match/PlayerPropertyKeys.h"
#include "services/room/NetworkView.h"

namespace quillet {

void CharacterEmoticon::SetEmoticon(EmoticonType typeToShow) {
    NetworkView* v = view();
    if (!v || !isMine() || currentEmoticon_ != EmoticonType::NONE) return;
    v->Call(RemoteCallNames::SetEmoticon, CallTarget::All(), typeToShow);
}

void CharacterEmoticon::RPCSetEmoticon(EmoticonType type, const CallInfo& info) {
    NetworkView* v = view();
    if (!v || info.sender != v->owner()) return;
    currentEmoticon_ = type;
    // A second emoticon may arrive early; without this stop the older timer would clear it before
    // its full time.
    StopRoutine(clearTimer_);
    clearTimer_ = StartRoutine(ClearAfter(showTime));
}

Routine CharacterEmoticon::ClearAfter(float seconds) {
    co_await Wait(seconds);
    currentEmoticon_ = EmoticonType::NONE;
    clearTimer_ = {};
}

void CharacterEmoticon::OnNetworkInstantiate(const InstantiateInfo&) {
    hud_ = machine().Instance<FloatingHud>();
    if (hud_) hud_->Add(FloatingHud::Item::Emoticon, gameObject());
}

void CharacterEmoticon::OnDestroy() {
    if (hud_) hud_->Remove(FloatingHud::Item::Emoticon, gameObject());
}

}  // namespace quillet
