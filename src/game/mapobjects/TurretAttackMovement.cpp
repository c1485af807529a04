/*
 * Aims and fires a turret's weapon from the master client. SetNewOwner gives the weapon its
 * controller; from then on Targeting chooses a target each second, Update turns towards it every
 * frame, and Firing tests the line of sight ten times a second. These share currentTarget and each
 * asks Controlled first, so the routines can run on all machines. A successful shot is announced
 * to all members, and the projectile is made in the remote call, on the master as well.
 */
#include "game/mapobjects/TurretAttackMovement.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/Math.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterState.h"
#include "game/combat/Weapon.h"
#include "game/mapobjects/TurretState.h"
#include "game/match/CharacterTeam.h"
#include "game/match/PlayerPropertyKeys.h"
#include "services/room/NetworkView.h"

namespace quillet {

void TurretAttackMovement::Calls(RemoteCalls<TurretAttackMovement>& c) {
    c.on(RemoteCallNames::UseWeaponGenerateProjectile,
         &TurretAttackMovement::RPCUseWeaponGenerateProjectile);
}

void TurretAttackMovement::Awake() {
    if (!weapon) weapon = Ref<Weapon>(GetComponent<Weapon>());
    // The search starts at the parent because the turret's state sits above the gun in the
    // hierarchy.
    if (!turretState)
        if (Transform* parent = transform().parent())
            turretState =
                Ref<TurretState>(parent->gameObject().GetComponentInParent<TurretState>());
}

void TurretAttackMovement::Start() {
    StartRoutine(Targeting());
    StartRoutine(Firing());
}

bool TurretAttackMovement::Controlled() const {
    RoomService* r = room();
    return r && r->isMasterClient() && weapon && weapon->OwnerInventory();
}

void TurretAttackMovement::SetNewOwner(CharacterInventory* newOwnerInventory) {
    if (!weapon) return;
    weapon->ownerInventory = Ref<CharacterInventory>(newOwnerInventory);
    // Cleared with the inventory, so nothing can be credited to a former controller.
    weapon->SetOwnerState(newOwnerInventory ? newOwnerInventory->GetComponent<CharacterState>()
                                            : nullptr);
    weapon->SetOwnerTeam(newOwnerInventory ? newOwnerInventory->GetComponent<CharacterTeam>()
                                           : nullptr);
    // An immediate search spares a new controller the wait of up to a second for Targeting. With
    // no new owner it returns at once and keeps the old target, which Update and TryUseWeapon then
    // ignore since Controlled is false.
    TryFindTarget();
}

void TurretAttackMovement::TryFindTarget() {
    if (!Controlled()) return;
    // Clearing first means that an early return below leaves no target.
    currentTarget = nullptr;
    if (!turretState || turretState->CurrentOwner() == 0) return;
    CharacterState* controller = weapon->OwnerState();
    CharacterTeam* controllerTeam = weapon->OwnerTeam();
    CharacterTeamType team = controllerTeam ? controllerTeam->Team() : CharacterTeamType::NONE;
    const Vec3 here = transform().position();
    CharacterState* best = nullptr;
    float bestDistance = 0.0f;
    for (CharacterState* c : machine().scenes().FindObjectsOfType<CharacterState>()) {
        if (c == controller || c->CurrentState() != CharacterStateType::ALIVE || c->IsAway())
            continue;
        // With no team for the controller, everyone else is an enemy. With one, only characters
        // known to be on the same team are spared; a character without a team component remains a
        // target.
        if (team != CharacterTeamType::NONE) {
            auto* theirs = c->GetComponent<CharacterTeam>();
            if (theirs && theirs->Team() == team) continue;
        }
        float d = math::Distance(c->transform().position(), here);
        if (d > sight) continue;
        // Of equally near ones the last in scene order wins.
        if (!best || d <= bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    currentTarget = Ref<CharacterState>(best);
}

void TurretAttackMovement::Update() {
    if (!Controlled() || !currentTarget || !turretState || turretState->CurrentOwner() == 0) return;
    Vec3 direction = currentTarget->transform().position() - transform().position();
    // The turret never aims downwards.
    direction.y = std::max(direction.y, 0.0f);
    // A target straight below gives a zero vector once y is raised to 0, and that has no direction
    // to look along.
    if (math::SqrMagnitude(direction) < 1e-8f) return;
    // The share of the remaining turn made this frame: at 60 frames a second it is 5/60, about
    // 0.083. Frames of 0.2 seconds or longer reach the limit of 1 and complete the turn.
    const float t = kTurnFactor * static_cast<float>(machine().clock().deltaTime());
    transform().setRotation(
        math::Slerp(transform().rotation(), math::LookRotation(direction), std::min(t, 1.0f)));
}

Routine TurretAttackMovement::Targeting() {
    for (;;) {
        co_await Wait(kTargetingPeriod);
        TryFindTarget();
    }
}

Routine TurretAttackMovement::Firing() {
    for (;;) {
        co_await Wait(kFiringPeriod);
        TryUseWeapon();
    }
}

void TurretAttackMovement::TryUseWeapon() {
    if (!Controlled() || !currentTarget) return;
    CharacterState* target = currentTarget.get();
    const Vec3 from = transform().position();
    const Vec3 towards = math::Normalized(target->transform().position() - from);
    // The ray runs straight to the target, not along the gun's current facing, so it tests for
    // cover and does not wait for the turn to finish. The first thing hit must belong to the
    // target; another character in between holds fire.
    auto hit = machine().physics().Raycast(from, towards, kRayLength, Layers::kDefaultQueryMask);
    if (!hit || !hit->gameObject()) return;
    if (hit->gameObject()->GetComponentInParent<CharacterState>() != target) return;
    // TryShoot comes last, so the weapon is not asked to shoot while the line is blocked.
    if (!weapon->TryShoot(true)) return;
    if (NetworkView* v = view())
        v->Call(RemoteCallNames::UseWeaponGenerateProjectile, CallTarget::All());
}

void TurretAttackMovement::RPCUseWeaponGenerateProjectile(const CallInfo& info) {
    NetworkView* v = view();
    // Only the turret's owner, the master client, announces its shots.
    if (!weapon || !v || info.sender != v->owner()) return;
    // The argument is true on the owner's machine and false on the others, which sets the master's
    // projectile apart from the copies elsewhere.
    weapon->GenerateProjectile(v->isMine());
    weapon->ApplyRecoil();
}

}  // namespace quillet
