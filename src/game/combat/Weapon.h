#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/match/MatchTypes.h"

namespace quillet {

class CharacterAI;
class CharacterInventory;
class CharacterMovement;
class CharacterState;
class CharacterTeam;
class Projectile;

/// Base of everything a hero or a turret fires: the timing rules of a shot (cooldown, wind-up,
/// hand-over delay, airborne refusal, muzzle occlusion), ammunition, the muzzle configurations and
/// the recoil kick. The kinds override what a shot does on the shooter's machine (Attack), the
/// visible projectiles every machine makes (GenerateProjectileCoroutine) and the damage where a
/// projectile of the shooter's machine ends (OnProjectileExplode).
class Weapon : public Component {
public:
    uint32_t layerMask = 0;
    std::string weaponShowName;
    Ref<GameObject> weaponVisual;
    Ref<GameObject> guideLine;
    std::vector<Ref<GameObject>> currentActiveMuzzles;
    std::vector<Ref<GameObject>> weaponSingleVisualMuzzles;
    std::vector<Ref<GameObject>> visualToShowForMuzzle1;
    std::vector<Ref<GameObject>> weaponDoubleVisualMuzzles;
    std::vector<Ref<GameObject>> visualToShowForMuzzle2;
    std::vector<Ref<GameObject>> weaponTripleVisualMuzzles;
    std::vector<Ref<GameObject>> visualToShowForMuzzle3;
    Vec3 RecoilDirection{0.0f};
    Ref<GameObject> FirstWeaponVisualLeftGrip;
    Ref<GameObject> FirstWeaponVisualRightGrip;
    float timeBetweenShotsInBurst = 0.05f;
    bool isIKWeapon = false;
    bool isMechWeapon = false;
    /// The projectile template, taken from the pool.
    std::string ProjectilePrefab;
    bool canFireOnAir = true;
    float preDelay = 0.0f;
    float preDelayPassed = 0.0f;
    bool isRecentllyTriedToFire = false;
    float preDelayByPreviousWeapon = 0.0f;
    float postDelay = 0.0f;
    float coolTime = 0.5f;
    float coolTimePassed = 0.5f;
    int damage = 10;
    bool isBloodSucking = false;
    float range = 1.0f;
    bool isKnockbackWeapon = false;
    float knockbackHorizontalPower = 5.0f;
    float knockbackVerticalPower = 5.0f;
    AttackMethod attackMethodToShow = AttackMethod::DEFAULT;
    std::string ammoItem = "None";
    std::string animationName = "Rifle";
    int maxAmmo = -1;
    int ammo = 0;
    int ammoUsePerAttack = 1;
    Ref<AudioSource> firingAudioSource;
    Ref<CharacterInventory> ownerInventory;
    Ref<CharacterState> ownerState;
    Ref<CharacterTeam> ownerTeam;
    Ref<CharacterMovement> ownerMovement;
    Ref<CharacterAI> ownerAI;
    bool isRecoil = false;

    /// Shared by the kinds: each kind's own Describe calls it with its own field table.
    template <typename T>
    static void Describe(Fields<T>& f) {
        using Objects = std::vector<Ref<GameObject>>;
        f.template add<std::string>("weaponShowName", &Weapon::weaponShowName)
            .template add<Ref<GameObject>>("weaponVisual", &Weapon::weaponVisual)
            .template add<Ref<GameObject>>("guideLine", &Weapon::guideLine)
            .template add<Objects>("currentActiveMuzzles", &Weapon::currentActiveMuzzles)
            .template add<Objects>("visualToShowForMuzzle1", &Weapon::visualToShowForMuzzle1)
            .template add<Objects>("visualToShowForMuzzle2", &Weapon::visualToShowForMuzzle2)
            .template add<Objects>("visualToShowForMuzzle3", &Weapon::visualToShowForMuzzle3)
            .template add<Vec3>("RecoilDirection", &Weapon::RecoilDirection)
            .template add<float>("timeBetweenShotsInBurst", &Weapon::timeBetweenShotsInBurst)
            .template add<bool>("isIKWeapon", &Weapon::isIKWeapon)
            .template add<bool>("isMechWeapon", &Weapon::isMechWeapon)
            .template add<std::string>("ProjectilePrefab", &Weapon::ProjectilePrefab)
            .template add<bool>("canFireOnAir", &Weapon::canFireOnAir)
            .template add<float>("preDelay", &Weapon::preDelay)
            .template add<float>("postDelay", &Weapon::postDelay)
            .template add<float>("coolTime", &Weapon::coolTime)
            .template add<int>("damage", &Weapon::damage)
            .template add<float>("range", &Weapon::range)
            .template add<bool>("isKnockbackWeapon", &Weapon::isKnockbackWeapon)
            .template add<float>("knockbackHorizontalPower", &Weapon::knockbackHorizontalPower)
            .template add<float>("knockbackVerticalPower", &Weapon::knockbackVerticalPower)
            .template add<AttackMethod>("attackMethodToShow", &Weapon::attackMethodToShow)
            .template add<std::string>("ammoItem", &Weapon::ammoItem)
            .template add<std::string>("animationName", &Weapon::animationName)
            .template add<int>("maxAmmo", &Weapon::maxAmmo)
            .template add<int>("ammoUsePerAttack", &Weapon::ammoUsePerAttack)
            .template add<Ref<AudioSource>>("firingAudioSource", &Weapon::firingAudioSource);
    }

    const std::string& WeaponShowName() const { return weaponShowName; }
    GameObject* WeaponVisual() const { return weaponVisual.get(); }
    float PreDelayByPreviousWeapon() const { return preDelayByPreviousWeapon; }
    void SetPreDelayByPreviousWeapon(float v) { preDelayByPreviousWeapon = v; }
    float PostDelay() const { return postDelay; }
    int Damage() const { return damage; }
    void SetDamage(int v) { damage = v; }
    bool IsBloodSucking() const { return isBloodSucking; }
    void SetIsBloodSucking(bool v) { isBloodSucking = v; }
    const std::string& AmmoItem() const { return ammoItem; }
    const std::string& AnimationName() const { return animationName; }
    int MaxAmmo() const { return maxAmmo; }
    void SetMaxAmmo(int v) { maxAmmo = v; }
    int Ammo() const { return ammo; }
    CharacterInventory* OwnerInventory() const;
    CharacterState* OwnerState() const;
    CharacterTeam* OwnerTeam() const;
    void SetOwnerState(CharacterState* s);
    void SetOwnerTeam(CharacterTeam* t);

    /// One firing attempt; on success Attack() has run and the cooldown restarted.
    bool TryShoot(bool skipOcclusionCheck);
    /// On every machine when a shot is announced; `isLocal` on the shooter's own machine.
    void GenerateProjectile(bool isLocal);
    void ApplyRecoil();
    void ResetAmmo();
    void UseAmmo();
    void EmptyAmmo();
    void SetMultipleShots(int number);
    void ShowWeaponVisual();
    void HideWeaponVisual();
    bool CheckOccluded();
    bool CheckReachable(const Vec3& fromPosition, const Vec3& fromOffset, GameObject& toObject,
                        const Vec3& toOffset);

    static Quat RemoveXAngle(const Quat& rotation);
    static Vec3 RemoveYAxis(const Vec3& v) { return {v.x, 0.0f, v.z}; }

    virtual void Attack() {}
    virtual Routine GenerateProjectileCoroutine(bool isLocal);
    virtual void OnProjectileExplode(Vec3 positionOfExplosion);

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

protected:
    /// The shared hit rules for one candidate object; true when a character was hit.
    bool ApplyHit(GameObject& target, const Vec3& knockbackSource, AttackMethod method);
    /// Every collider in the ball, in order, through the hit rules.
    void ExplodeAt(const Vec3& position, AttackMethod method);
    /// A projectile of ProjectilePrefab from the pool, placed; null (logged once) when the pool
    /// has none, and the shot goes on without its visual.
    Projectile* TakeProjectile(const Vec3& position, const Quat& rotation);
    /// Binds the projectile's end to OnProjectileExplode of this weapon.
    void BindExplosion(Projectile& projectile);
    /// Size of the projectile template (for placement), 1 when unknown.
    float ProjectileSizeOf(const Projectile* p) const;

private:
    Routine Recoil();
    std::set<std::string> missingTemplatesLogged_;
};

}  // namespace quillet
