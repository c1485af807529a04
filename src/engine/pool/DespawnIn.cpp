#include "engine/pool/DespawnIn.h"

#include "engine/pool/PoolsManager.h"

namespace quillet {

void DespawnIn::OnSpawn() {
    // A copy parked by moving keeps its routines; one left from the previous hand-out must not
    // take back this one early.
    StopRoutine(pending_);
    pending_ = StartRoutine(ReturnLater());
}

void DespawnIn::OnDespawn() {
    StopRoutine(pending_);
    pending_ = {};
}

Routine DespawnIn::ReturnLater() {
    co_await Wait(time);
    pending_ = {};
    PoolsManager::Despawn(gameObject());
}

}  // namespace quillet
