#pragma once

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterState;
class NavMeshAgent;

/// PLACEHOLDER until the bot AI issue brings target search, walking, aiming and firing. It holds
/// the navigation switches that movement and the state machine use already: a bot's agent is
/// stopped when it is pushed or dies and resumed when it lands; the player's hero never walks
/// by its agent.
class CharacterAI : public NetworkBehaviour {
public:
    Ref<NavMeshAgent> navAgent;
    Ref<CharacterState> characterState;

    static void Describe(Fields<CharacterAI>& f);

    /// The agent is enabled.
    bool IsNavEnabled() const;
    /// The agent is enabled and on the navigation surface, on a link, or its path is stale.
    bool IsNavOnGround() const;
    /// A bot's enabled agent: its path cleared (when on the surface), then disabled.
    void StopNav();
    /// A bot's disabled agent is enabled again.
    void ResumeNav();

    void Awake() override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;

private:
    bool IsBot() const;
};

}  // namespace quillet
