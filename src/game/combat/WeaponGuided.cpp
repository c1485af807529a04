/*
 * Fires one guided projectile from each active muzzle in turn and turns its end into a blast.
 * Every machine running the routine makes the visuals, but only the shooter's copy is bound to
 * OnProjectileExplode, so damage starts on one machine.
 */
#include "game/combat/WeaponGuided.h"

#include <limits>

#include "engine/Machine.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterState.h"
#include "game/combat/ProjectileGuided.h"
#include "game/match/CharacterTeam.h"

namespace quillet {

Transform* WeaponGuided::ChooseTarget(const Vec3& from) {
    // Exactly -1 lifts the range limit; any other value is a distance in world units.
    float limit = targetingRange == -1.0f ? std::numeric_limits<float>::max() : targetingRange;
    CharacterTeamType shooterTeam = ownerTeam ? ownerTeam->Team() : CharacterTeamType::NONE;
    Transform* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (CharacterInventory* other : machine().scenes().FindObjectsOfType<CharacterInventory>()) {
        if (other == ownerInventory.get()) continue;
        GameObject& o = other->gameObject();
        if (shooterTeam != CharacterTeamType::NONE) {
            auto* team = o.GetComponent<CharacterTeam>();
            if (team && team->Team() == shooterTeam) continue;
        }
        if (avoidCorpse) {
            auto* state = o.GetComponent<CharacterState>();
            if (state && state->CurrentState() != CharacterStateType::ALIVE) continue;
        }
        float d = math::Distance(from, o.transform().position());
        // Both limits are inclusive, so of two candidates at the same distance the later one wins.
        if (d > limit || d > bestDistance) continue;
        best = &o.transform();
        bestDistance = d;
    }
    return best;
}

Routine WeaponGuided::GenerateProjectileCoroutine(bool isLocal) {
    // A copy, because SetMultipleShots may replace the active list while this routine waits
    // between muzzles.
    std::vector<Ref<GameObject>> muzzles = currentActiveMuzzles;
    for (auto& muzzle : muzzles) {
        if (!muzzle) continue;
        Transform& m = muzzle->transform();
        Quat rotation = RemoveXAngle(m.rotation());
        Vec3 flat = math::Normalized(RemoveYAxis(m.forward()));
        auto* p = dynamic_cast<ProjectileGuided*>(TakeProjectile(m.position(), rotation));
        if (p) {
            // The size is known only once a projectile is taken, so it is moved again: a size of 2
            // puts its centre 1 unit ahead of the muzzle.
            p->transform().setPosition(m.position() + flat * p->projectileSize * 0.5f);
            p->life = lifeOfProjectile;
            if (assignTargetOfProjectile) {
                // Chosen per muzzle at launch time, so the shots of one burst can go to different
                // targets.
                p->SetTargetTransform(ChooseTarget(m.position()));
                p->origin = muzzle;
            }
            p->SetFiringCharacter(ownerInventory.get());
            if (isLocal) BindExplosion(*p);
        } else if (isLocal) {
            // No visual to carry the shot: it bursts where it would have started.
            OnProjectileExplode(m.position() + flat * 0.5f);
        }
        // Staggers the muzzles: with 0.05 s, three of them fire at roughly 0, 0.05 and 0.1 s.
        co_await Wait(timeBetweenShotsInBurst);
    }
}

void WeaponGuided::OnProjectileExplode(Vec3 positionOfExplosion) {
    ExplodeAt(positionOfExplosion, attackMethodToShow);
}

}  // namespace quillet
