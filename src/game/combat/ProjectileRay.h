#pragma once

#include "game/combat/Projectile.h"

namespace quillet {

/// The tracer of a hit-scan shot: flies straight and ends where this machine's ray struck.
class ProjectileRay : public Projectile {
public:
    bool showHitEffect = true;

    static void Describe(Fields<ProjectileRay>& f) {
        Projectile::Describe(f);
        f.add("showHitEffect", &ProjectileRay::showHitEffect);
    }

    void UpdateVisual() override;
    void Die() override;
};

}  // namespace quillet
