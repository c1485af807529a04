#pragma once

#include "game/combat/Weapon.h"

namespace quillet {

/// Hit-scan guns: each active muzzle's ray hits the first thing on it at the moment of firing;
/// the tracers every machine shows are cosmetic.
class WeaponRay : public Weapon {
public:
    static constexpr float kRayLength = 100.0f;
    static constexpr int kBloodSuckingHeal = 2;

    static void Describe(Fields<WeaponRay>& f) { Weapon::Describe(f); }

    void Attack() override;
    Routine GenerateProjectileCoroutine(bool isLocal) override;
};

}  // namespace quillet
