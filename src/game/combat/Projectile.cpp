/*
 * Ages a pooled projectile and ends it. UpdateTime calls UpdateVisual and adds the frame time
 * until life is used up; Die then tells the handlers and returns the object to the pool, and
 * OnSpawn prepares it for the next use.
 */
#include "game/combat/Projectile.h"

#include "engine/Machine.h"
#include "engine/pool/PoolsManager.h"
#include "engine/render/TrailRenderer.h"
#include "game/character/CharacterInventory.h"

namespace quillet {

CharacterInventory* Projectile::FiringCharacter() const {
    return firingCharacter.get();
}

void Projectile::SetFiringCharacter(CharacterInventory* c) {
    firingCharacter = c;
}

void Projectile::UpdateTime() {
    // Setting lifePassed to life therefore ends the projectile at the next test, and a life of 0
    // ends it before any UpdateVisual.
    if (life > lifePassed) {
        UpdateVisual();
        lifePassed += machine().clock().deltaTime();
    } else {
        Die();
    }
}

void Projectile::Die() {
    // Taken before the call: a handler may reuse this projectile, and a reused one must start
    // with no subscriber.
    std::vector<DieHandler> handlers = std::move(DieEvent);
    DieEvent.clear();
    Vec3 at = transform().position();
    for (auto& h : handlers) h(at);
    PoolsManager::Despawn(gameObject());
}

void Projectile::OnSpawn() {
    lifePassed = 0.0f;
    DieEvent.clear();
    // Without this, a reused projectile could draw a streak from where it last ended.
    for (auto* trail : gameObject().GetComponentsInChildren<TrailRenderer>(true)) trail->Clear();
}

void Projectile::ShowHitEffect(const Vec3& position, const Vec3& forward) {
    if (HitEffectPrefab.empty()) return;
    GameObject* effect = PoolsManager::SpawnTemplate(machine(), HitEffectPrefab, position,
                                                     math::LookRotation(forward));
    if (effect || missingEffectLogged_) return;
    // OnSpawn does not reset this, so the warning comes once per pooled object, not once per shot.
    missingEffectLogged_ = true;
    machine().log().Warningf("Projectile.Die: no pooled \"{}\"; the hit shows no effect",
                             HitEffectPrefab);
}

}  // namespace quillet
