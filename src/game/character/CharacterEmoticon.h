#pragma once

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/match/MatchTypes.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class FloatingHud;

/// A short-lived emoticon over the character, shown on every member. Only the owner starts one,
/// and not while one is showing.
class CharacterEmoticon : public NetworkBehaviourWithCalls<CharacterEmoticon> {
public:
    /// How long an emoticon shows, in seconds.
    float showTime = 3.5f;

    static void Describe(Fields<CharacterEmoticon>& f) {
        f.add("showTime", &CharacterEmoticon::showTime);
    }
    static void Calls(RemoteCalls<CharacterEmoticon>& c) {
        c.on("RPCSetEmoticon", &CharacterEmoticon::RPCSetEmoticon);
    }

    EmoticonType CurrentEmoticon() const { return currentEmoticon_; }
    /// On the owner, while none shows: every member shows it.
    void SetEmoticon(EmoticonType typeToShow);
    void RPCSetEmoticon(EmoticonType type, const CallInfo& info);

    void OnNetworkInstantiate(const InstantiateInfo& info) override;
    void OnDestroy() override;

private:
    Routine ClearAfter(float seconds);

    EmoticonType currentEmoticon_ = EmoticonType::NONE;
    RoutineHandle clearTimer_;
    // Kept from creation: lookups are not safe while the machine itself goes away.
    Ref<FloatingHud> hud_;
};

}  // namespace quillet
