#pragma once

#include <vector>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/match/SpawnController.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class Explosive;

/// Keeps the map's explosive props in place: the master client creates one at each of the
/// spawner's explosive-box points, respawns a detonated one after the spawner's period, and a new
/// master re-creates any that went missing. It also holds the knock-back of the props' blasts.
class PropController : public NetworkBehaviour {
public:
    float knockbackHorizontalPower = 5.0f;
    float knockbackVerticalPower = 7.0f;
    Ref<SpawnController> spawnController;
    /// How often the master looks for missing props, seconds.
    float checkPeriod = 0.5f;

    static void Describe(Fields<PropController>& f) {
        f.add("knockbackHorizontalPower", &PropController::knockbackHorizontalPower)
            .add("knockbackVerticalPower", &PropController::knockbackVerticalPower)
            .add("spawnController", &PropController::spawnController)
            .add("checkPeriod", &PropController::checkPeriod);
    }

    /// The prop with this identifier, or null.
    Explosive* FindProp(int identifier) const;
    /// Master only: creates every missing prop whose respawn time has come.
    void Refill();
    /// Master only, when a prop goes up: it comes back after the spawner's period.
    void OnPropExploded(int identifier);

    void Start() override;
    void OnMasterClientSwitched(RoomMember newMaster) override;

private:
    Routine KeepProps();
    SpawnController* Spawner();

    /// Per spawn point, the time (this machine's clock) before which it stays empty.
    std::vector<double> respawnAt_;
};

}  // namespace quillet
