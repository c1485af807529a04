/*
 * Splits a shot into damage and show. Attack casts a ray per active muzzle and applies the hit at
 * once, while the projectile routine casts its own rays later, burst delay by burst delay, only to
 * place tracers and set how long they live. The two share no hit result, so a tracer can end
 * somewhere other than where the damage fell.
 */
#include "game/combat/WeaponRay.h"

#include "engine/Machine.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInventory.h"
#include "game/combat/ProjectileRay.h"

namespace quillet {

namespace {
constexpr float kMissLife = 1.0f;
// A hit closer than this share of the tracer's half size ends the tracer at once.
constexpr float kShortHitShare = 0.25f;
}  // namespace

void WeaponRay::Attack() {
    std::vector<Ref<GameObject>> muzzles = currentActiveMuzzles;
    for (auto& muzzle : muzzles) {
        if (!muzzle) continue;
        Transform& m = muzzle->transform();
        auto hit = machine().physics().Raycast(m.position(), m.forward(), kRayLength,
                                               Layers::kDefaultQueryMask);
        if (!hit || !hit->gameObject()) continue;
        if (!ApplyHit(*hit->gameObject(), m.position(), attackMethodToShow)) continue;
        CharacterInventory* inventory = ownerInventory.get();
        if (!inventory) continue;
        // The healing trait is read from the weapon in slot 0, not from this one. Each muzzle with
        // an applied hit heals separately, so two give 4.
        Weapon* first = inventory->WeaponAt(0);
        if (first && first->IsBloodSucking())
            if (auto* health = inventory->GetComponent<CharacterHealth>())
                health->ReceiveHeal(kBloodSuckingHeal);
    }
}

Routine WeaponRay::GenerateProjectileCoroutine(bool /*isLocal*/) {
    std::vector<Ref<GameObject>> muzzles = currentActiveMuzzles;
    for (auto& muzzle : muzzles) {
        if (!muzzle) continue;
        Transform& m = muzzle->transform();
        Vec3 forward = m.forward();
        auto hit = machine().physics().Raycast(m.position(), forward, kRayLength,
                                               Layers::kDefaultQueryMask);
        auto* p = dynamic_cast<ProjectileRay*>(TakeProjectile(m.position(), m.rotation()));
        if (p) {
            float half = p->projectileSize * 0.5f;
            p->transform().setPosition(m.position() + forward * half);
            if (hit) {
                float d = math::Distance(p->transform().position() + forward * half, hit->point);
                // The tracer lives as long as its front end needs to reach the hit. With half 1
                // and the hit 11 from the muzzle, the front starts at 2, d is 9, and speed 90
                // gives 0.1 s. A d below 0.25, or a speed of 0, gives life 0 and avoids the
                // division.
                p->life = d >= half * kShortHitShare && p->Speed() > 0.0f ? d / p->Speed() : 0.0f;
                p->normalOfHit = hit->normal;
                p->showHitEffect = true;
            } else {
                p->life = kMissLife;
                p->showHitEffect = false;
            }
            p->SetFiringCharacter(ownerInventory.get());
        }
        co_await Wait(timeBetweenShotsInBurst);
    }
}

}  // namespace quillet
