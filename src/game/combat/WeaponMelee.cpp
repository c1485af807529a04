/*
 * Runs a melee attack as two separate routines that share one sphere ahead of the weapon. The blow
 * filters the colliders overlapping it and passes the rest to ApplyHit; the other routine sizes
 * and places a projectile to match.
 */
#include "game/combat/WeaponMelee.h"

#include "engine/Machine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/character/CharacterInventory.h"
#include "game/combat/Projectile.h"

namespace quillet {

namespace {
constexpr float kBlowDelay = 0.05f;
constexpr float kSwipeLife = 1.0f;
constexpr float kSwipeTilt = 90.0f;
}  // namespace

Vec3 WeaponMelee::MuzzleOffset() const {
    // With range 4 the centre is 1 ahead; the radius of 2 then reaches 3 ahead and 1 behind.
    return transform().forward() * range * 0.5f / 2.0f;
}

void WeaponMelee::Attack() {
    StartRoutine(Blow());
}

Routine WeaponMelee::Blow() {
    co_await Wait(kBlowDelay);
    // Read after the wait, so the blow lands where the weapon is by then.
    Transform* carrier = transform().parent();
    Vec3 at = transform().position();
    std::vector<Ref<Collider>> colliders;
    for (Collider* c :
         machine().physics().OverlapSphere(at + MuzzleOffset(), range * 0.5f, Layers::kAllLayers))
        colliders.emplace_back(c);
    for (auto& c : colliders) {
        if (!c) continue;
        GameObject& o = c->gameObject();
        if (carrier) {
            if (&o == &carrier->gameObject()) continue;
            // Judged by the object's origin; exactly sideways (0) still counts as in front.
            if (glm::dot(o.transform().position() - carrier->position(), carrier->forward()) < 0.0f)
                continue;
        }
        if (!CheckReachable(at, vec3::zero, o, vec3::zero)) continue;
        ApplyHit(o, at, attackMethodToShow);
    }
}

Routine WeaponMelee::GenerateProjectileCoroutine(bool /*isLocal*/) {
    Projectile* p = TakeProjectile(transform().position() + MuzzleOffset(), transform().rotation());
    if (p) {
        p->projectileSize = range * 0.5f;
        if (Transform* carrier = transform().parent()) p->transform().SetParent(carrier, true);
        // Set after parenting, so the tilt is relative to the carrier.
        p->transform().setLocalRotation(math::Euler(kSwipeTilt, 0.0f, 0.0f));
        p->life = kSwipeLife;
        p->SetFiringCharacter(ownerInventory.get());
    }
    // The co_await is what makes this function a coroutine.
    co_await NextFrame();
}

}  // namespace quillet
