#pragma once

#include <vector>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/match/SpawnController.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class Pickup;

/// Keeps the map's pickups in place on the master client: a medical kit at each of the
/// spawner's medical-kit points and up to its maximum of random item boxes at random free
/// random-box points, each holding a random entry of the spawner's item list. A claimed kit's
/// point refills after the kit period; after a claimed random box no new one comes before the
/// random-box period. A new master fills in what is missing at once.
class PickupSpawner : public NetworkBehaviour {
public:
    Ref<SpawnController> spawnController;
    /// How often the master looks for missing pickups, seconds.
    float checkPeriod = 0.5f;

    static void Describe(Fields<PickupSpawner>& f) {
        f.add("spawnController", &PickupSpawner::spawnController)
            .add("checkPeriod", &PickupSpawner::checkPeriod);
    }

    /// Master only: creates the pickups that are due.
    void Refill();
    /// Master only, when a box has been granted.
    void OnPickupClaimed(const Pickup& pickup);

    void Start() override;
    void OnMasterClientSwitched(RoomMember newMaster) override;

private:
    Routine KeepPickups();
    SpawnController* Spawner();
    void RefillMedicalKits(RoomService& room, SpawnController& spawner, double now);
    void RefillRandomItems(RoomService& room, SpawnController& spawner, double now);

    std::vector<double> kitRespawnAt_;
    double randomRespawnAt_ = 0.0;
    bool reportedNoItems_ = false;
};

}  // namespace quillet
