/*
 * Compares the scene's pickups with the spawn points on a repeating check and creates those that
 * are due. KeepPickups runs on every machine, but Refill returns early except on the master, so a
 * change of master needs no restart of the routine. Pickups report claims through OnPickupClaimed,
 * which only sets respawn times; creation is left to a later Refill. Kits keep one time per point,
 * while random boxes share a single one.
 */
#include "game/mapobjects/PickupSpawner.h"

#include <algorithm>

#include "engine/Machine.h"
#include "game/mapobjects/Pickup.h"
#include "game/match/SpawnController.h"

namespace quillet {

SpawnController* PickupSpawner::Spawner() {
    if (!spawnController)
        spawnController = Ref<SpawnController>(SpawnController::Instance(machine()));
    return spawnController.get();
}

void PickupSpawner::Start() {
    StartRoutine(KeepPickups());
}

Routine PickupSpawner::KeepPickups() {
    for (;;) {
        Refill();
        co_await Wait(checkPeriod);
    }
}

// Claims are reported on the master alone, so a member that has never been master still has zero
// respawn times and finds each missing pickup due immediately.
void PickupSpawner::OnMasterClientSwitched(RoomMember) {
    Refill();
}

void PickupSpawner::Refill() {
    RoomService* r = room();
    SpawnController* spawner = Spawner();
    if (!r || !r->isMasterClient() || !spawner) return;
    const double now = machine().clock().time();
    RefillMedicalKits(*r, *spawner, now);
    RefillRandomItems(*r, *spawner, now);
}

void PickupSpawner::RefillMedicalKits(RoomService& r, SpawnController& spawner, double now) {
    const auto& points = spawner.medicalKitPositions;
    // New entries start at 0, which means due now; existing times are kept.
    kitRespawnAt_.resize(points.size(), 0.0);
    auto kits = machine().scenes().FindObjectsOfType<MedicalKit>();
    for (size_t i = 0; i < points.size(); ++i) {
        const int id = static_cast<int>(i);
        // A kit belongs to a point by its identifier, the point's index, not by its position. One
        // already destroyed but still listed does not hold the point.
        bool present = std::any_of(kits.begin(), kits.end(), [&](MedicalKit* k) {
            return k->identifier == id && !k->isDestroyed();
        });
        if (!points[i] || present || now < kitRespawnAt_[i]) continue;
        Transform& at = points[i]->transform();
        // The respawn time is set here only when creation fails, so that the next try waits a full
        // period instead of coming at each check.
        if (!r.Instantiate(spawner.medicalKitPrefabName, at.position(), at.rotation(), 0,
                           {room::Value(static_cast<int32_t>(id))}))
            kitRespawnAt_[i] = now + spawner.medicalKitRespawnPeriod;
    }
}

void PickupSpawner::RefillRandomItems(RoomService& r, SpawnController& spawner, double now) {
    // One time holds back all random boxes: if a box is claimed at 100 with a period of 20, none
    // is created before 120, even at points that were free earlier.
    if (now < randomRespawnAt_) return;
    const auto& points = spawner.randomItemBoxesPositions;
    const auto& items = spawner.ItemTypesForRandomItemBox();
    if (points.empty()) return;
    if (items.empty()) {
        if (!reportedNoItems_)
            machine().log().Warning("PickupSpawner.Refill: the spawner has no item for boxes");
        reportedNoItems_ = true;
        return;
    }
    std::vector<bool> taken(points.size(), false);
    int count = 0;
    for (RandomItem* box : machine().scenes().FindObjectsOfType<RandomItem>()) {
        if (box->isDestroyed()) continue;
        // A box with an identifier outside the point list still counts towards the maximum, though
        // it occupies no point.
        ++count;
        if (box->identifier >= 0 && static_cast<size_t>(box->identifier) < points.size())
            taken[static_cast<size_t>(box->identifier)] = true;
    }
    std::vector<int> free;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i] && !taken[i]) free.push_back(static_cast<int>(i));
    Random& random = machine().random();
    // With five points, one box present and a maximum of three, four points are free and two get a
    // box. Erasing each picked index keeps a point from being drawn twice in one pass.
    while (count < spawner.maxNumberRandomItemBox && !free.empty()) {
        size_t pick = static_cast<size_t>(random.Range(0, static_cast<int>(free.size())));
        const int id = free[pick];
        free.erase(free.begin() + static_cast<std::ptrdiff_t>(pick));
        const std::string& item =
            items[static_cast<size_t>(random.Range(0, static_cast<int>(items.size())))];
        Transform& at = spawner.randomItemBoxesPositions[static_cast<size_t>(id)]->transform();
        if (!r.Instantiate(spawner.randomItemBoxPrefabName, at.position(), at.rotation(), 0,
                           {room::Value(static_cast<int32_t>(id)), room::Value(item)})) {
            // A failed creation ends the pass and delays the remaining boxes too.
            randomRespawnAt_ = now + spawner.randomItemBoxRespawnPeriod;
            return;
        }
        ++count;
    }
}

void PickupSpawner::OnPickupClaimed(const Pickup& pickup) {
    SpawnController* spawner = Spawner();
    if (!spawner) return;
    const double now = machine().clock().time();
    if (dynamic_cast<const RandomItem*>(&pickup)) {
        randomRespawnAt_ = now + spawner->randomItemBoxRespawnPeriod;
        return;
    }
    if (pickup.identifier < 0) return;
    auto i = static_cast<size_t>(pickup.identifier);
    // The claim may concern a point for which this machine has no entry yet, so the list grows to
    // reach it.
    if (kitRespawnAt_.size() <= i) kitRespawnAt_.resize(i + 1, 0.0);
    kitRespawnAt_[i] = now + spawner->medicalKitRespawnPeriod;
}

}  // namespace quillet
