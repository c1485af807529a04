/*
 * Shows the hit effect against the projectile's facing before the base ends it.
 */
#include "game/combat/ProjectilePhysics.h"

namespace quillet {

void ProjectilePhysics::Die() {
    ShowHitEffect(transform().position(), -transform().forward());
    Projectile::Die();
}

}  // namespace quillet
