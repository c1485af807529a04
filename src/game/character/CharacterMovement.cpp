/*
 * Turns movement and aim directions into rotation and velocity of a character's rigidbody on the
 * owner's machine, and passes the velocity to the network synchroniser. CheckGroundStatus, run
 * each physics step, sets isOnGround, which decides whether input may set the velocity, whether a
 * push is accepted for a character without an active agent, and whether vertical speed is
 * reported. Awake must fill the component references before the rest can work. SetMechMode changes
 * the capsule that the ground test measures with.
 */
#include "game/character/CharacterMovement.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"
#include "game/character/CharacterAI.h"
#include "services/room/NetworkTransform.h"
#include "services/room/NetworkView.h"

namespace quillet {

namespace {

// A squared length, so directions shorter than about 0.000001 count as none and are not passed to
// LookRotation.
constexpr float kZeroSqr = 1e-12f;

// Clamping keeps diagonal input from being faster: (1, 0, 1) becomes about (0.71, 0, 0.71).
// Shorter input keeps its length, so partial deflection gives partial speed.
Vec3 Flatten(const Vec3& v, const Vec3& normal) {
    return math::ProjectOnPlane(math::ClampMagnitude(v, 1.0f), normal);
}

}  // namespace

void CharacterMovement::Describe(Fields<CharacterMovement>& f) {
    f.add("moveSpeedMultiplier", &CharacterMovement::moveSpeedMultiplier)
        .add("groundCheckDistance", &CharacterMovement::groundCheckDistance)
        .add("snapAngle", &CharacterMovement::snapAngle)
        .add("aimTurnFactor", &CharacterMovement::aimTurnFactor)
        .add("moveTurnFactor", &CharacterMovement::moveTurnFactor)
        .add("respawnYaw", &CharacterMovement::respawnYaw)
        .add("normalCenter", &CharacterMovement::normalCenter)
        .add("normalRadius", &CharacterMovement::normalRadius)
        .add("normalHeight", &CharacterMovement::normalHeight)
        .add("mechCenter", &CharacterMovement::mechCenter)
        .add("mechRadius", &CharacterMovement::mechRadius)
        .add("mechHeight", &CharacterMovement::mechHeight);
}

void CharacterMovement::Awake() {
    GameObject& o = gameObject();
    rigidbodyToUse = o.GetComponent<Rigidbody>();
    colliderToUse = o.GetComponent<CapsuleCollider>();
    navAgentToUse = o.GetComponent<NavMeshAgent>();
    transformSynchronizer = o.GetComponent<NetworkTransform>();
    characterAI = o.GetComponent<CharacterAI>();
}

void CharacterMovement::OnNetworkInstantiate(const InstantiateInfo&) {
    Rigidbody* body = rigidbodyToUse.get();
    if (!body) return;
    if (isMine())
        body->setConstraints(body->constraints() | RigidbodyConstraints::FreezeRotationX |
                             RigidbodyConstraints::FreezeRotationZ);
    else
        body->setKinematic(true);
}

float CharacterMovement::CurrentYSpeed() const {
    return rigidbodyToUse ? rigidbodyToUse->velocity().y : 0.0f;
}

// TurnTowards and both move methods use the body without a null test of their own, so they depend
// on this check.
bool CharacterMovement::CanMove() const {
    return isMine() && rigidbodyToUse && colliderToUse && colliderToUse->enabled();
}

bool CharacterMovement::AgentEnabled() const {
    return navAgentToUse && navAgentToUse->enabled();
}

// ------------------------------------------------------------------ the ground test

void CharacterMovement::FixedUpdate() {
    CheckGroundStatus();
}

void CharacterMovement::CheckGroundStatus() {
    groundNormal = vec3::up;
    if (!colliderToUse) {
        isOnGround = false;
        return;
    }
    float radius = colliderToUse->radius;
    float height = colliderToUse->height;
    Vec3 at = rigidbodyToUse ? rigidbodyToUse->position() : transform().position();
    // The body position is taken as the capsule's foot, so center.y must be half the height. On
    // foot (radius 0.75, height 2) the sphere centres start at 1.25 and 0.85; the cast of 0.2
    // takes the lowest point from 0.1 above the foot to 0.1 below it.
    Vec3 top = at + Vec3(0.0f, height - radius, 0.0f);
    Vec3 bottom = at + Vec3(0.0f, radius + groundCheckDistance, 0.0f);
    isOnGround = machine().physics().CapsuleCastHits(
        top, bottom, radius, vec3::down, 2.0f * groundCheckDistance,
        machine().content().layers().defaultQueryMask());
}

// ------------------------------------------------------------------ moving and turning

void CharacterMovement::TurnTowards(const Vec3& direction, float factor) {
    Rigidbody& body = *rigidbodyToUse;
    Quat current = body.rotation();
    Quat target = math::LookRotation(direction, vec3::up);
    // Interpolation covers a share of the remaining angle: factor 10 with a 0.02 s step turns a
    // fifth of it, so turning slows near the target and snapAngle finishes it.
    if (math::Angle(current, target) <= snapAngle)
        body.setRotation(target);
    else
        body.setRotation(math::Slerp(current, target, factor * machine().clock().fixedDeltaTime()));
}

void CharacterMovement::ReportVelocity(Vec3 velocity) {
    // velocity is a copy; the body keeps its own vertical speed.
    if (isOnGround) velocity.y = 0.0f;
    if (transformSynchronizer) transformSynchronizer->SetVelocity(velocity, 0.0f);
}

void CharacterMovement::MoveAndRotateByControl(const Vec3& moveDirection,
                                               const Vec3& aimDirection) {
    if (!CanMove()) return;
    Rigidbody& body = *rigidbodyToUse;
    Vec3 m = Flatten(moveDirection, groundNormal);
    Vec3 a = Flatten(aimDirection, groundNormal);
    // Aim wins over movement, so a character can walk one way while facing another; with neither,
    // the rotation stays.
    if (math::SqrMagnitude(a) > kZeroSqr)
        TurnTowards(a, aimTurnFactor);
    else if (math::SqrMagnitude(m) > kZeroSqr)
        TurnTowards(m, moveTurnFactor);
    body.setAngularVelocity(vec3::zero);
    // In the air the velocity is left to physics: there is no air control.
    if (isOnGround)
        body.setVelocity(
            Vec3(m.x * moveSpeedMultiplier, body.velocity().y, m.z * moveSpeedMultiplier));
    ReportVelocity(body.velocity());
}

void CharacterMovement::MoveAndRotateByNavAgent(const Vec3& moveVelocity,
                                                const Vec3& aimDirection) {
    if (!CanMove()) return;
    Vec3 a = Flatten(aimDirection, groundNormal);
    if (math::SqrMagnitude(a) > kZeroSqr) TurnTowards(a, moveTurnFactor);
    rigidbodyToUse->setAngularVelocity(vec3::zero);
    ReportVelocity(moveVelocity);
}

// ------------------------------------------------------------------ pushes and placement

bool CharacterMovement::TryGetForce(const Vec3& giverPosition, const Vec3& forceVector) {
    Rigidbody* body = rigidbodyToUse.get();
    if (!isMine() || !body || body->isKinematic()) return false;
    // A character in the air cannot be pushed again until it lands.
    bool grounded = AgentEnabled() ? (characterAI && characterAI->IsNavOnGround()) : isOnGround;
    if (!grounded) return false;
    if (characterAI) characterAI->StopNav();
    Vec3 at = body->position();
    // The lift must clear the ground test: from height 0 the foot goes to 0.2 and the cast ends at
    // 0.1, above a flat floor. isOnGround is then false at once, so MoveAndRotateByControl does
    // not overwrite the push velocity.
    at.y = std::max(giverPosition.y, at.y) + 2.0f * groundCheckDistance;
    body->setPosition(at);
    CheckGroundStatus();
    body->setVelocity(forceVector);
    body->setAngularVelocity(vec3::zero);
    return true;
}

void CharacterMovement::Reset(const Vec3& newPosition) {
    Rigidbody* body = rigidbodyToUse.get();
    if (!isMine()) return;
    Quat facing = math::AngleAxis(respawnYaw, vec3::up);
    if (body)
        body->Teleport(newPosition, facing, true);
    else
        transform().SetPositionAndRotation(newPosition, facing);
    if (transformSynchronizer) transformSynchronizer->Teleport();
}

void CharacterMovement::ApplyBonusSpeed(int bonusAmount) {
    // Bonuses compound: two of 10 percent take a speed of 4 to 4.4 and then 4.84.
    moveSpeedMultiplier *= 1.0f + static_cast<float>(bonusAmount) / 100.0f;
}

void CharacterMovement::SetPhysicsApplied(bool isOn, bool /*shouldResetVelocity*/) {
    Rigidbody* body = rigidbodyToUse.get();
    if (!isMine() || !body) return;
    body->setKinematic(!isOn);
    if (!isOn) {
        // Cleared so that the old motion does not resume when the body becomes dynamic again.
        body->setVelocity(vec3::zero);
        body->setAngularVelocity(vec3::zero);
    }
}

void CharacterMovement::SetMechMode(bool isOn) {
    if (colliderToUse) {
        colliderToUse->center = isOn ? mechCenter : normalCenter;
        colliderToUse->radius = isOn ? mechRadius : normalRadius;
        colliderToUse->height = isOn ? mechHeight : normalHeight;
    }
    if (navAgentToUse) navAgentToUse->radius = isOn ? mechRadius : normalRadius;
}

void CharacterMovement::UseCollider(bool isOn) {
    // Switching the capsule off also stops both move methods, through CanMove, while the ground
    // test keeps running.
    if (colliderToUse) colliderToUse->setEnabled(isOn);
}

}  // namespace quillet
