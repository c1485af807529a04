/*
 * Launches one projectile per active muzzle, spaced by the burst delay, and turns explosions into
 * a blast of the weapon's shown attack method.
 */
#include "game/combat/WeaponPhysics.h"

#include "engine/physics/Rigidbody.h"
#include "game/character/CharacterInventory.h"
#include "game/combat/Projectile.h"

namespace quillet {

namespace {
constexpr float kGrenadeLife = 2.5f;
}  // namespace

Routine WeaponPhysics::GenerateProjectileCoroutine(bool isLocal) {
    // Copied because the loop suspends between shots; a change to the member meanwhile cannot
    // disturb the iteration.
    std::vector<Ref<GameObject>> muzzles = currentActiveMuzzles;
    for (auto& muzzle : muzzles) {
        if (!muzzle) continue;
        Transform& m = muzzle->transform();
        Vec3 d = math::Normalized(m.forward());
        Projectile* p = TakeProjectile(m.position(), RemoveXAngle(m.rotation()));
        if (p) {
            // Moves the projectile forward by half its size: size 0.4 puts it 0.2 ahead of the
            // muzzle.
            p->transform().setPosition(m.position() + d * p->projectileSize * 0.5f);
            if (auto* body = p->GetComponent<Rigidbody>()) {
                body->setVelocity(d * p->Speed());
                body->setAngularVelocity(Vec3(p->AngularSpeed(), 0.0f, 0.0f));
            }
            p->life = kGrenadeLife;
            p->SetFiringCharacter(ownerInventory.get());
            if (isLocal) BindExplosion(*p);
        } else if (isLocal) {
            // With no projectile to carry it, the blast happens at once, on the local machine
            // only.
            OnProjectileExplode(m.position() + d * 0.5f);
        }
        co_await Wait(timeBetweenShotsInBurst);
    }
}

void WeaponPhysics::OnProjectileExplode(Vec3 positionOfExplosion) {
    ExplodeAt(positionOfExplosion, attackMethodToShow);
}

}  // namespace quillet
