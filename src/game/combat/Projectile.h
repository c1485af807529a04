#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"

namespace quillet {

class CharacterInventory;

/// The visible, short-lived object a shot makes on every machine. It never deals damage: when it
/// ends it raises DieEvent with its position, which only the shooter's own copy has bound to the
/// weapon. Projectiles come from the pool, so OnSpawn resets everything a previous use left.
class Projectile : public Component {
public:
    using DieHandler = std::function<void(Vec3)>;

    /// Called once with the position when the projectile ends, then cleared.
    std::vector<DieHandler> DieEvent;
    Ref<GameObject> origin;
    float projectileSize = 1.0f;
    float life = 0.0f;
    float lifePassed = 0.0f;
    float speed = 10.0f;
    float angularSpeed = 0.0f;
    Vec3 normalOfHit{0.0f, 1.0f, 0.0f};
    std::string HitEffectPrefab;
    Ref<CharacterInventory> firingCharacter;

    /// Shared by the kinds: each kind's own Describe calls it with its own field table.
    template <typename T>
    static void Describe(Fields<T>& f) {
        f.template add<Ref<GameObject>>("origin", &Projectile::origin)
            .template add<float>("projectileSize", &Projectile::projectileSize)
            .template add<float>("life", &Projectile::life)
            .template add<float>("speed", &Projectile::speed)
            .template add<float>("angularSpeed", &Projectile::angularSpeed)
            .template add<std::string>("HitEffectPrefab", &Projectile::HitEffectPrefab);
    }

    float Speed() const { return speed; }
    float AngularSpeed() const { return angularSpeed; }
    CharacterInventory* FiringCharacter() const;
    void SetFiringCharacter(CharacterInventory* c);

    virtual void Die();
    virtual void UpdateTime();
    virtual void UpdateVisual() {}
    void OnSpawn() override;

    void Update() override { UpdateTime(); }

protected:
    /// The hit effect from the pool at the position, looking along `forward`; a template the pool
    /// lacks is logged once and skipped.
    void ShowHitEffect(const Vec3& position, const Vec3& forward);

private:
    bool missingEffectLogged_ = false;
};

}  // namespace quillet
