#pragma once

#include "game/combat/Weapon.h"

namespace quillet {

/// Thrown grenades: launched along the muzzle's elevation, they burst when their life ends.
class WeaponPhysics : public Weapon {
public:
    static void Describe(Fields<WeaponPhysics>& f) { Weapon::Describe(f); }

    void Attack() override {}
    Routine GenerateProjectileCoroutine(bool isLocal) override;
    void OnProjectileExplode(Vec3 positionOfExplosion) override;
};

}  // namespace quillet
