/*
 * Flies a projectile toward its target, or straight ahead without one. Both early endings, near
 * the target and in front of an obstacle, set lifePassed to life, which makes
 * Projectile::UpdateTime call Die.
 */
#include "game/combat/ProjectileGuided.h"

#include "engine/Machine.h"
#include "engine/physics/PhysicsWorld.h"

namespace quillet {

namespace {
constexpr float kWallCheckDistance = 1.0f;
constexpr float kTurnRate = 2.5f;
}  // namespace

void ProjectileGuided::OnSpawn() {
    Projectile::OnSpawn();
    // A target has to be set after the spawn, since this clears it.
    targetTransform = nullptr;
    origin = nullptr;
}

bool ProjectileGuided::CheckWall(const Vec3& direction) {
    return machine()
        .physics()
        .Raycast(transform().position(), direction, kWallCheckDistance, Layers::kDefaultQueryMask)
        .has_value();
}

void ProjectileGuided::UpdateTime() {
    if (Transform* target = targetTransform.get()) {
        Vec3 d = target->position() - transform().position();
        // Only horizontal distance counts. As lifePassed is set before the base call, the flight
        // ends in this same update.
        d.y = 0.0f;
        if (math::Magnitude(d) <= autoExplosionDistance) lifePassed = life;
    }
    Projectile::UpdateTime();
}

void ProjectileGuided::UpdateVisual() {
    float dt = machine().clock().deltaTime();
    Vec3 step;
    if (Transform* target = targetTransform.get()) {
        Vec3 toTarget = target->position() - transform().position();
        toTarget.y = 0.0f;
        Vec3 w = math::Normalized(toTarget);
        // The sum of two unit vectors points midway: facing (0, 0, 1) with the target along (1, 0,
        // 0) moves along (0.71, 0, 0.71).
        Vec3 m = math::Normalized(w + math::Normalized(transform().forward()));
        step = m * speed * dt;
        transform().setRotation(
            math::Slerp(transform().rotation(), math::LookRotation(w, vec3::up), kTurnRate * dt));
    } else {
        step = transform().forward() * speed * dt;
    }
    if (CheckWall(math::Normalized(step))) {
        // The step is not taken; the base adds the frame time after this returns, and its next
        // UpdateTime calls Die.
        lifePassed = life;
        return;
    }
    transform().setPosition(transform().position() + step);
}

void ProjectileGuided::Die() {
    // Comes before the base call, which despawns the object.
    ShowHitEffect(transform().position(), -transform().forward());
    Projectile::Die();
}

}  // namespace quillet
