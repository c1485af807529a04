#pragma once

#include "game/combat/Weapon.h"

namespace quillet {

/// Blades and fists: 0.05 s after the attack, everything within half the range in front of the
/// carrier that an unobstructed ray reaches is hit.
class WeaponMelee : public Weapon {
public:
    static void Describe(Fields<WeaponMelee>& f) { Weapon::Describe(f); }

    /// A quarter of the range ahead of the weapon.
    Vec3 MuzzleOffset() const;

    void Attack() override;
    Routine GenerateProjectileCoroutine(bool isLocal) override;

private:
    Routine Blow();
};

}  // namespace quillet
