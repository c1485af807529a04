/*
 * Polls for missing explosive props and creates them, using each spawn point's index as the prop's
 * identifier. Refill does nothing off the master client, and OnPropExploded sets the per-point
 * waiting time that Refill obeys. Those times are kept on this machine and are not sent to others
 * here.
 */
#include "game/combat/PropController.h"

#include "engine/Machine.h"
#include "game/combat/Explosive.h"
#include "game/match/SpawnController.h"

namespace quillet {

SpawnController* PropController::Spawner() {
    // Looked up again whenever the reference is empty, so a spawner that appears late is still
    // found.
    if (!spawnController)
        spawnController = Ref<SpawnController>(SpawnController::Instance(machine()));
    return spawnController.get();
}

Explosive* PropController::FindProp(int identifier) const {
    for (Explosive* e : machine().scenes().FindObjectsOfType<Explosive>())
        if (e->identifier == identifier && !e->isDestroyed()) return e;
    return nullptr;
}

void PropController::Start() {
    StartRoutine(KeepProps());
}

Routine PropController::KeepProps() {
    for (;;) {
        Refill();
        co_await Wait(checkPeriod);
    }
}

void PropController::OnMasterClientSwitched(RoomMember) {
    // The props of a master that left go with it; the new one puts them back at once.
    Refill();
}

void PropController::Refill() {
    RoomService* r = room();
    SpawnController* spawner = Spawner();
    if (!r || !r->isMasterClient() || !spawner) return;
    const auto& points = spawner->explosiveBoxPositions;
    // Added points get 0.0 and are due at once; times already set are kept.
    respawnAt_.resize(points.size(), 0.0);
    const double now = machine().clock().time();
    for (size_t i = 0; i < points.size(); ++i) {
        const int id = static_cast<int>(i);
        if (!points[i] || now < respawnAt_[i] || FindProp(id)) continue;
        Transform& at = points[i]->transform();
        if (!r->Instantiate(spawner->explosiveBoxPrefabName, at.position(), at.rotation(), 0,
                            {room::Value(static_cast<int32_t>(id))})) {
            // A broken template stays broken; try again after a period instead of every check.
            respawnAt_[i] = now + spawner->explosiveBoxRespawnPeriod;
        }
    }
}

void PropController::OnPropExploded(int identifier) {
    SpawnController* spawner = Spawner();
    if (identifier < 0 || !spawner) return;
    auto i = static_cast<size_t>(identifier);
    // An explosion may be reported before Refill has sized the list: identifier 3 on an empty list
    // makes four entries.
    if (respawnAt_.size() <= i) respawnAt_.resize(i + 1, 0.0);
    respawnAt_[i] = machine().clock().time() + spawner->explosiveBoxRespawnPeriod;
}

}  // namespace quillet
