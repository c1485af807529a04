#pragma once

#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/render/MeshRenderer.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class TurretAttackMovement;
class TurretName;

/// Who controls a turret: a character key in the room property "strurcture_turret_owner_" + the
/// turret's number (0 nobody). The master client alone writes it: a living character standing
/// on the free platform takes the turret and keeps it while it stays; it loses it once the
/// master has not seen it there for 0.1 s (it left or died). Every member arms the turret's gun for
/// the controller when the property changes and shows the control on the platform's guide.
class TurretState : public NetworkBehaviour {
public:
    static constexpr float kReleaseCheckPeriod = 0.1f;

    std::string interectingLayerName = "Character";
    Ref<MeshRenderer> guide;
    /// Cached controller key: 0 nobody, -1 not read yet.
    int currentOwner = -1;
    bool isOwnerStaying = false;
    bool isRetry = false;
    Ref<TurretName> turretName;
    Ref<TurretAttackMovement> turretAttackMovement;

    static void Describe(Fields<TurretState>& f) {
        f.add("interectingLayerName", &TurretState::interectingLayerName)
            .add("guide", &TurretState::guide);
    }

    const std::string& OwnerKey();
    int CurrentOwner();
    /// Master only: caches the controller and writes the room property.
    void SetCurrentOwner(int key);
    bool IsOwnerStaying() const { return isOwnerStaying; }
    /// Arms the gun for the controller `newOwner` (a character key) on this machine.
    void OnStateChange(int newOwner);

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void OnMasterClientSwitched(RoomMember newMaster) override;
    void OnTriggerStay(Collider& other) override;
    void OnRoomPropertiesUpdate(const room::PropertyTable& changed) override;

private:
    Routine RetryNextFrame(int newOwner);
    void SetGuideAlpha(float alpha);

    std::string ownerKey_;
    /// When the master last saw the controller on the platform (or started looking).
    double lastSeen_ = 0.0;
};

}  // namespace quillet
