/*
 * Launches a character from trigger contact and plays the expansion. OnTriggerStay repeats while
 * contact lasts, so isExpanded blocks further launches until Contract clears it half a second
 * later.
 */
#include "game/mapobjects/Springboard.h"

#include "engine/Machine.h"
#include "engine/animation/Animator.h"
#include "game/character/CharacterMovement.h"
#include "game/mapobjects/LayerFilter.h"

namespace quillet {

Vec3 Springboard::WorldForce() const {
    // Scale applies before rotation, along the board's own axes: a force of (0, 10, 0) at scale
    // (1, 2, 1) becomes (0, 20, 0), which is then turned.
    return transform().rotation() * (transform().lossyScale() * forceVector);
}

void Springboard::Awake() {
    if (!animator) animator = Ref<Animator>(gameObject().GetComponentInChildren<Animator>(true));
}

void Springboard::OnTriggerStay(Collider& other) {
    if (isExpanded || !IsOnLayer(machine(), other, interectingLayerName)) return;
    // A refused push leaves the board ready, so the next contact step tries again.
    if (!TryGiveForce(other)) return;
    isExpanded = true;
    if (animator) animator->SetBool(kIsOnParameter, true);
    StartRoutine(Contract());
}

bool Springboard::TryGiveForce(Collider& other) const {
    auto* movement = other.gameObject().GetComponentInParent<CharacterMovement>();
    if (!movement) return false;
    if (!movement->isMine()) return true;
    return movement->TryGetForce(transform().position(), WorldForce());
}

Routine Springboard::Contract() {
    co_await Wait(kExpansionTime);
    if (!isExpanded) co_return;
    isExpanded = false;
    if (animator) animator->SetBool(kIsOnParameter, false);
}

}  // namespace quillet
