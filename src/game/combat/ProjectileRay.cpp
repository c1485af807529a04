/*
 * Advances the tracer along its facing by speed times frame time, and ends it with an optional
 * effect along the hit normal.
 */
#include "game/combat/ProjectileRay.h"

#include "engine/Machine.h"

namespace quillet {

void ProjectileRay::UpdateVisual() {
    transform().setPosition(transform().position() +
                            transform().forward() * speed * machine().clock().deltaTime());
}

void ProjectileRay::Die() {
    if (showHitEffect) ShowHitEffect(transform().position(), normalOfHit);
    Projectile::Die();
}

}  // namespace quillet
