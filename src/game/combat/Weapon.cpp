/*
 * Decides when a weapon may fire and applies the results of its shots, leaving the shot itself to
 * the kinds. TryShoot gates Attack on timers that Update and LateUpdate advance, and raises a flag
 * that LateUpdate consumes to drive the wind-up. GenerateProjectile starts the visual path: a
 * kind's routine can take projectiles from the pool and bind their end to OnProjectileExplode,
 * from where ExplodeAt passes the colliders in range to ApplyHit. Awake has to gather the owner
 * and muzzle references before Start selects the single-muzzle set.
 */
#include "game/combat/Weapon.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/pool/PoolsManager.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterState.h"
#include "game/combat/Explosive.h"
#include "game/combat/Projectile.h"
#include "game/match/CharacterTeam.h"

namespace quillet {

namespace {
constexpr float kOcclusionRayShare = 0.99f;
constexpr float kReachRayStart = 0.01f;
constexpr float kReachRayLength = 100.0f;
constexpr float kRecoilTime = 0.1f;

bool Contains(std::string_view name, std::string_view part) {
    return name.find(part) != std::string_view::npos;
}

void SetAllActive(const std::vector<Ref<GameObject>>& objects, bool active) {
    for (const auto& o : objects)
        if (o) o->SetActive(active);
}
}  // namespace

CharacterInventory* Weapon::OwnerInventory() const {
    return ownerInventory.get();
}
CharacterState* Weapon::OwnerState() const {
    return ownerState.get();
}
CharacterTeam* Weapon::OwnerTeam() const {
    return ownerTeam.get();
}
void Weapon::SetOwnerState(CharacterState* s) {
    ownerState = s;
}
void Weapon::SetOwnerTeam(CharacterTeam* t) {
    ownerTeam = t;
}

void Weapon::Awake() {
    // The owner's components are sought on the direct parent only. Without a parent the references
    // keep their values, and the setters can supply state and team.
    if (Transform* parent = transform().parent()) {
        GameObject& carrier = parent->gameObject();
        ownerInventory = carrier.GetComponent<CharacterInventory>();
        ownerMovement = carrier.GetComponent<CharacterMovement>();
        ownerAI = carrier.GetComponent<CharacterAI>();
        ownerState = carrier.GetComponent<CharacterState>();
        ownerTeam = carrier.GetComponent<CharacterTeam>();
    }
    // Emptied first so that running Awake again does not list a muzzle twice.
    weaponSingleVisualMuzzles.clear();
    weaponDoubleVisualMuzzles.clear();
    weaponTripleVisualMuzzles.clear();
    if (!weaponVisual) return;
    for (Transform* child : weaponVisual->transform().children()) {
        GameObject& c = child->gameObject();
        const std::string& name = c.name();
        // Muzzles and grips are recognised by name among the visual's direct children. The match
        // is case-sensitive, and the first fitting branch wins.
        if (Contains(name, "muzzle single"))
            weaponSingleVisualMuzzles.emplace_back(c);
        else if (Contains(name, "muzzle double"))
            weaponDoubleVisualMuzzles.emplace_back(c);
        else if (Contains(name, "muzzle triple"))
            weaponTripleVisualMuzzles.emplace_back(c);
        else if (Contains(name, "left grip"))
            FirstWeaponVisualLeftGrip = c;
        else if (Contains(name, "right grip"))
            FirstWeaponVisualRightGrip = c;
    }
}

void Weapon::Start() {
    // The cooldown starts full, so the first shot does not have to wait for it.
    coolTimePassed = coolTime;
    preDelayPassed = 0.0f;
    const Layers& layers = machine().content().layers();
    // This mask serves CheckOccluded: characters and explosives between the owner and the muzzle
    // do not block a shot.
    layerMask = Layers::kAllLayers & ~layers.GetMask({"Character", "Explosive", "Ignore Raycast"});
    SetMultipleShots(1);
}

void Weapon::Update() {
    if (coolTimePassed < coolTime)
        coolTimePassed += machine().clock().deltaTime();
    else
        coolTimePassed = coolTime;
}

void Weapon::LateUpdate() {
    float dt = machine().clock().deltaTime();
    if (preDelayByPreviousWeapon > 0.0f)
        preDelayByPreviousWeapon = std::max(preDelayByPreviousWeapon - dt, 0.0f);
    // The wind-up grows only in frames with a firing attempt, and not until the hand-over delay
    // has run out. With preDelay 0.5 and frames of 0.25 s, the attempts in frames one and two are
    // refused and the third passes. Pausing keeps the progress; ResetAmmo clears it.
    if (preDelayByPreviousWeapon <= 0.0f && isRecentllyTriedToFire) {
        if (preDelayPassed < preDelay)
            preDelayPassed += dt;
        else
            preDelayPassed = preDelay;
    }
    // Cleared after use, so each frame needs its own TryShoot call to count as an attempt.
    isRecentllyTriedToFire = false;
}

bool Weapon::TryShoot(bool skipOcclusionCheck) {
    // Set before any refusal, because a refused attempt must still advance the wind-up; otherwise
    // a weapon with a preDelay could never start firing.
    isRecentllyTriedToFire = true;
    if (preDelayByPreviousWeapon > 0.0f) return false;
    if (preDelayPassed < preDelay) return false;
    if (!canFireOnAir) {
        // Either the movement component or the AI's navigation may vouch for the ground. An owner
        // with neither counts as airborne.
        bool grounded = ownerMovement && ownerMovement->IsOnGround();
        bool agentGrounded = ownerAI && ownerAI->IsNavOnGround();
        if (!grounded && !agentGrounded) return false;
    }
    if (!skipOcclusionCheck && CheckOccluded()) return false;
    if (coolTimePassed < coolTime) return false;
    Attack();
    // Restarted only after a shot, so refused attempts cost no cooldown.
    coolTimePassed = 0.0f;
    return true;
}

void Weapon::GenerateProjectile(bool isLocal) {
    if (firingAudioSource) firingAudioSource->Play();
    StartRoutine(GenerateProjectileCoroutine(isLocal));
}

// The base makes no projectile and merely yields a frame; kinds override it to show their shots.
Routine Weapon::GenerateProjectileCoroutine(bool /*isLocal*/) {
    co_await NextFrame();
}

void Weapon::OnProjectileExplode(Vec3 /*positionOfExplosion*/) {}

void Weapon::ApplyRecoil() {
    // A kick during a running one is dropped, so the model is never displaced twice at the same
    // time.
    if (!weaponVisual || isRecoil) return;
    StartRoutine(Recoil());
}

Routine Weapon::Recoil() {
    isRecoil = true;
    Transform& model = weaponVisual->transform();
    model.setLocalPosition(model.localPosition() - RecoilDirection);
    co_await Wait(kRecoilTime);
    // Released before the visual is checked, so a model that vanished during the wait does not
    // block later kicks.
    isRecoil = false;
    // Adds the displacement back instead of restoring a saved position, which preserves other
    // movement made during the wait.
    if (weaponVisual) model.setLocalPosition(model.localPosition() + RecoilDirection);
}

void Weapon::ResetAmmo() {
    // A maxAmmo of -1 gives an ammo of -1, which UseAmmo leaves alone for any cost of zero or more
    // and EmptyAmmo does not touch.
    ammo = maxAmmo;
    preDelayPassed = 0.0f;
}

void Weapon::UseAmmo() {
    // Ammo too low for a whole attack stays as it is: at a cost of 2, 5 goes to 3, then 1, and
    // remains 1.
    if (ammo >= ammoUsePerAttack) ammo -= ammoUsePerAttack;
}

void Weapon::EmptyAmmo() {
    if (maxAmmo != -1) ammo = 0;
}

void Weapon::SetMultipleShots(int number) {
    // Other weapons keep the currentActiveMuzzles they were configured with.
    if (!isIKWeapon) return;
    SetAllActive(visualToShowForMuzzle1, false);
    SetAllActive(visualToShowForMuzzle2, false);
    SetAllActive(visualToShowForMuzzle3, false);
    if (number == 3) {
        currentActiveMuzzles = weaponTripleVisualMuzzles;
        SetAllActive(visualToShowForMuzzle3, true);
    } else if (number == 2) {
        currentActiveMuzzles = weaponDoubleVisualMuzzles;
        SetAllActive(visualToShowForMuzzle2, true);
    } else if (number == 1) {
        currentActiveMuzzles = weaponSingleVisualMuzzles;
        SetAllActive(visualToShowForMuzzle1, true);
    }
}

void Weapon::ShowWeaponVisual() {
    if (weaponVisual) weaponVisual->SetActive(true);
    if (guideLine) guideLine->SetActive(true);
}

void Weapon::HideWeaponVisual() {
    if (weaponVisual) weaponVisual->SetActive(false);
    if (guideLine) guideLine->SetActive(false);
}

bool Weapon::CheckOccluded() {
    Transform* parent = transform().parent();
    Vec3 axis = parent ? parent->position() : transform().position();
    for (const auto& muzzle : currentActiveMuzzles) {
        if (!muzzle) continue;
        Vec3 m = muzzle->transform().position();
        // The ray starts on the owner's vertical axis at muzzle height, which catches a muzzle
        // poking through a wall. For an axis at x 0, z 0 and a muzzle at (0, 1.5, 2), it runs 1.98
        // of the 2 units from (0, 1.5, 0). One blocked muzzle refuses the whole shot.
        Vec3 p{axis.x, m.y, axis.z};
        Vec3 d = m - p;
        float length = math::Magnitude(d);
        // A muzzle exactly on the axis has no direction, and dividing by its length would fail.
        if (length <= 0.0f) continue;
        if (machine().physics().Raycast(p, d / length, length * kOcclusionRayShare, layerMask))
            return true;
    }
    return false;
}

bool Weapon::CheckReachable(const Vec3& fromPosition, const Vec3& fromOffset, GameObject& toObject,
                            const Vec3& toOffset) {
    Vec3 s = fromPosition + fromOffset;
    Vec3 e = toObject.transform().position() + toOffset;
    Vec3 d = math::Normalized(e - s);
    auto hit = machine().physics().Raycast(s + kReachRayStart * d, d, kReachRayLength,
                                           Layers::kDefaultQueryMask);
    // The first thing struck must be the object itself, so an obstacle in between, or a distance
    // beyond the ray's length, makes it unreachable.
    return hit && hit->gameObject() == &toObject;
}

Quat Weapon::RemoveXAngle(const Quat& rotation) {
    // Drops the pitch but keeps yaw and roll, so shots leave level even when the muzzle tilts.
    Vec3 e = math::EulerAngles(rotation);
    return math::Euler(0.0f, e.y, e.z);
}

bool Weapon::ApplyHit(GameObject& target, const Vec3& knockbackSource, AttackMethod method) {
    CharacterState* shooter = ownerState.get();
    int shooterId = shooter ? shooter->characterID : 0;
    // Comes before the health and shooter checks, so a prop detonates even without a shooter
    // state, then with id 0.
    if (auto* prop = target.GetComponent<Explosive>()) prop->Detonate(shooterId);
    auto* health = target.GetComponent<CharacterHealth>();
    if (!health || !shooter) return false;
    // A character whose member is away is not there for weapons: shots pass through it.
    if (auto* victim = target.GetComponent<CharacterState>(); victim && victim->IsAway())
        return false;
    CharacterTeamType shooterTeam = ownerTeam ? ownerTeam->Team() : CharacterTeamType::NONE;
    auto* victimTeam = target.GetComponent<CharacterTeam>();
    // Team protection needs a shooter with a team; with NONE, or a victim lacking a team
    // component, the hit goes through.
    if (shooterTeam != CharacterTeamType::NONE && victimTeam && victimTeam->Team() == shooterTeam)
        return false;
    Vec3 knockback = vec3::zero;
    if (isKnockbackWeapon) {
        knockback = math::Normalized(target.transform().position() - knockbackSource) *
                    knockbackHorizontalPower;
        // Replaces the vertical part after scaling. With both powers at 5, a target at (3, 0, 4)
        // from the source is pushed by (3, 5, 4). A height difference still shortens the
        // horizontal push, since it took part in the normalisation.
        knockback.y = knockbackVerticalPower;
    }
    health->ReceiveAttack(shooter->OwnerPlayer(), shooterId, damage, method, knockback);
    return true;
}

void Weapon::ExplodeAt(const Vec3& position, AttackMethod method) {
    // Refs, because a hit may make a victim go away before the next collider is visited.
    std::vector<Ref<Collider>> colliders;
    for (Collider* c : machine().physics().OverlapSphere(position, range, Layers::kAllLayers))
        colliders.emplace_back(c);
    for (auto& c : colliders)
        if (c) ApplyHit(c->gameObject(), position, method);
}

Projectile* Weapon::TakeProjectile(const Vec3& position, const Quat& rotation) {
    if (!ProjectilePrefab.empty()) {
        if (GameObject* o =
                PoolsManager::SpawnTemplate(machine(), ProjectilePrefab, position, rotation))
            if (auto* p = o->GetComponent<Projectile>()) return p;
    }
    // The insert succeeds only for a name not yet recorded, which limits the warning to one per
    // template and weapon. A pooled object without a Projectile component ends up here too.
    if (missingTemplatesLogged_.insert(ProjectilePrefab).second)
        machine().log().Warningf(
            "Weapon.GenerateProjectile: no pooled projectile \"{}\" for {}; shots show nothing",
            ProjectilePrefab, gameObject().name());
    return nullptr;
}

void Weapon::BindExplosion(Projectile& projectile) {
    // Captures a Ref instead of the bare pointer because the projectile can outlive its weapon;
    // its end then does nothing.
    Ref<Weapon> self(this);
    projectile.DieEvent.push_back([self](Vec3 at) {
        if (Weapon* w = self.get()) w->OnProjectileExplode(at);
    });
}

float Weapon::ProjectileSizeOf(const Projectile* p) const {
    return p ? p->projectileSize : 1.0f;
}

}  // namespace quillet
