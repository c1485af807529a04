#include "game/character/CharacterAI.h"

#include "engine/navigation/NavMeshAgent.h"
#include "game/character/CharacterState.h"

namespace quillet {

void CharacterAI::Describe(Fields<CharacterAI>& f) {
    f.add("navAgent", &CharacterAI::navAgent);
}

void CharacterAI::Awake() {
    characterState = GetComponent<CharacterState>();
    if (!navAgent) navAgent = GetComponent<NavMeshAgent>();
}

bool CharacterAI::IsBot() const {
    return characterState && characterState->IsBot();
}

bool CharacterAI::IsNavEnabled() const {
    return navAgent && navAgent->enabled();
}

bool CharacterAI::IsNavOnGround() const {
    return IsNavEnabled() &&
           (navAgent->isOnNavMesh() || navAgent->isOnOffMeshLink() || navAgent->isPathStale());
}

void CharacterAI::StopNav() {
    if (!IsBot() || !IsNavEnabled()) return;
    if (navAgent->isOnNavMesh()) {
        navAgent->ResetPath();
        navAgent->isStopped = true;
    }
    navAgent->setEnabled(false);
}

void CharacterAI::ResumeNav() {
    if (!IsBot() || !navAgent || navAgent->enabled()) return;
    navAgent->setEnabled(true);
    navAgent->isStopped = false;
}

void CharacterAI::OnNetworkInstantiate(const InstantiateInfo&) {
    if (!navAgent) return;
    // Other members' copies are placed by the transform synchroniser, never by their agent.
    if (!isMine() || !IsBot())
        navAgent->setEnabled(false);
    else
        navAgent->updateRotation = false;  // the movement turns the body
}

}  // namespace quillet
