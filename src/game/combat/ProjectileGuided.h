#pragma once

#include "game/combat/Projectile.h"

namespace quillet {

/// A homing missile: steers halfway between its facing and its target, bursts close to the
/// target or 1 m before anything in its way.
class ProjectileGuided : public Projectile {
public:
    Ref<Transform> targetTransform;
    float autoExplosionDistance = 3.0f;

    template <typename T>
    static void Describe(Fields<T>& f) {
        Projectile::Describe(f);
        f.template add<float>("autoExplosionDistance", &ProjectileGuided::autoExplosionDistance);
    }

    void SetTargetTransform(Transform* t) { targetTransform = t; }
    bool CheckWall(const Vec3& direction);

    void UpdateTime() override;
    void UpdateVisual() override;
    void Die() override;
    void OnSpawn() override;
};

}  // namespace quillet
