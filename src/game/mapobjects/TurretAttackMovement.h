#pragma once

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterInventory;
class CharacterState;
class TurretState;
class Weapon;

/// The turret's gun (on the turret's networked child, with its Weapon). On the master client,
/// while a character controls the turret, it picks the nearest enemy of the controller within
/// sight, turns towards it and fires when it has a clear line; every member shows the shots, and
/// the master decides their hits in the controller's name.
class TurretAttackMovement : public NetworkBehaviourWithCalls<TurretAttackMovement> {
public:
    static constexpr float kTargetingPeriod = 1.0f;
    static constexpr float kFiringPeriod = 0.1f;
    static constexpr float kTurnFactor = 5.0f;
    static constexpr float kRayLength = 100.0f;

    float sight = 10.0f;
    Ref<Weapon> weapon;
    Ref<CharacterState> currentTarget;
    Ref<TurretState> turretState;

    static void Describe(Fields<TurretAttackMovement>& f) {
        f.add("sight", &TurretAttackMovement::sight);
    }
    static void Calls(RemoteCalls<TurretAttackMovement>& c);

    /// Hands the gun to a character's inventory, or to none.
    void SetNewOwner(CharacterInventory* newOwnerInventory);
    void TryFindTarget();
    void TryUseWeapon();
    void RPCUseWeaponGenerateProjectile(const CallInfo& info);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    bool Controlled() const;
    Routine Targeting();
    Routine Firing();
};

}  // namespace quillet
