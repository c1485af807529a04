/*
 * Carries a pooled bead from spawn to return. OnSpawn starts the expiry routine; either that or a
 * touch by the hero then leads to Remove, which stops the timer and hands the bead to its zone or
 * the pool.
 */
#include "game/io/Bead.h"

#include "engine/Machine.h"
#include "engine/physics/Collider.h"
#include "engine/pool/PoolsManager.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterState.h"
#include "game/io/BeadZone.h"

namespace quillet {

void Bead::OnSpawn() {
    // The pool reuses the object, so the mark left by the last collection has to be cleared.
    used_ = false;
    StopRoutine(lifeTimer_);
    lifeTimer_ = StartRoutine(Expire());
}

void Bead::OnDespawn() {
    StopRoutine(lifeTimer_);
}

Routine Bead::Expire() {
    co_await Wait(life);
    Remove();
}

void Bead::Remove() {
    StopRoutine(lifeTimer_);
    if (ParentZone) {
        ParentZone->RemoveBead(*this);
    } else {
        // A bead no zone made would otherwise stay collectable forever.
        PoolsManager::Despawn(gameObject());
    }
}

void Bead::OnTriggerEnter(Collider& other) {
    if (used_) return;
    GameObject& o = other.gameObject();
    if (o.layer() != machine().content().layers().NameToLayer(interectingLayerName)) return;
    auto* character = o.GetComponentInParent<CharacterState>();
    if (!character || !character->isMine() || character->characterID != 0) return;
    auto* basket = character->GetComponent<CharacterBeadBasket>();
    if (!basket) return;
    // Set before the reward, so a second collider entering during the same life earns nothing.
    used_ = true;
    if (beadType == BeadType::HP)
        basket->TryAddBeadHP();
    else
        basket->TryAddBeadExp(false, 1);
    Remove();
}

}  // namespace quillet
