#pragma once

#include "game/combat/Weapon.h"

namespace quillet {

class Transform;

/// Homing missiles and lightning: each projectile is given the nearest enemy as its target, and
/// the blast where it ends damages everything in `range`.
class WeaponGuided : public Weapon {
public:
    bool assignTargetOfProjectile = true;
    float lifeOfProjectile = 1.5f;
    bool avoidCorpse = false;
    /// -1: unlimited.
    float targetingRange = -1.0f;

    static void Describe(Fields<WeaponGuided>& f) {
        Weapon::Describe(f);
        f.add("assignTargetOfProjectile", &WeaponGuided::assignTargetOfProjectile)
            .add("lifeOfProjectile", &WeaponGuided::lifeOfProjectile)
            .add("avoidCorpse", &WeaponGuided::avoidCorpse)
            .add("targetingRange", &WeaponGuided::targetingRange);
    }

    /// The nearest enemy character within targetingRange of the point, or null.
    Transform* ChooseTarget(const Vec3& from);

    void Attack() override {}
    Routine GenerateProjectileCoroutine(bool isLocal) override;
    void OnProjectileExplode(Vec3 positionOfExplosion) override;
};

}  // namespace quillet
