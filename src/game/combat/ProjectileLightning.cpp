/*
 * Places the bolt's two ends: the projectile half the target's world y scale above its position,
 * or at the origin without a target, and the head at the origin.
 */
#include "game/combat/ProjectileLightning.h"

namespace quillet {

void ProjectileLightning::UpdateTime() {
    // No auto-explosion: the bolt lasts its whole life wherever its target is.
    Projectile::UpdateTime();
}

void ProjectileLightning::UpdateVisual() {
    if (Transform* target = targetTransform.get()) {
        transform().setPosition(target->position() +
                                Vec3(0.0f, target->lossyScale().y * 0.5f, 0.0f));
    } else if (GameObject* o = origin.get()) {
        transform().setPosition(o->transform().position());
    }
    // Comes after the projectile has moved, because that move would carry along a head parented to
    // it.
    if (FiringCharacter() && head && origin)
        head->transform().setPosition(origin->transform().position());
}

void ProjectileLightning::OnSpawn() {
    ProjectileGuided::OnSpawn();
    if (head) head->transform().setLocalPosition(vec3::zero);
}

}  // namespace quillet
