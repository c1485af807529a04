#pragma once

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CapsuleCollider;
class CharacterAI;
class NavMeshAgent;
class NetworkTransform;
class Rigidbody;

/// Moves a character's body: player movement and turning from the joysticks, turning for a bot
/// whose navigation agent walks it, the ground test, pushes, the mech's collider size and the
/// respawn placement. Only the owner simulates; the other copies are kinematic and placed by the
/// transform synchroniser, to which the owner reports the velocity every physics step.
class CharacterMovement : public NetworkBehaviour {
public:
    /// Ground speed at full deflection, metres per second.
    float moveSpeedMultiplier = 1.0f;
    float groundCheckDistance = 0.1f;
    bool isOnGround = false;
    Vec3 groundNormal = vec3::up;
    /// Turning: straight to the target within this angle, otherwise by interpolation at these
    /// factors × the physics step.
    float snapAngle = 1.0f;
    float aimTurnFactor = 10.0f;
    float moveTurnFactor = 5.0f;
    /// Facing after a respawn, degrees about the vertical axis.
    float respawnYaw = 45.0f;
    /// Capsule and agent sizes on foot and on the mech.
    Vec3 normalCenter{0.0f, 1.0f, 0.0f};
    float normalRadius = 0.75f;
    float normalHeight = 2.0f;
    Vec3 mechCenter{0.0f, 1.3f, 0.0f};
    float mechRadius = 1.2f;
    float mechHeight = 2.6f;

    Ref<NetworkTransform> transformSynchronizer;
    Ref<Rigidbody> rigidbodyToUse;
    Ref<CapsuleCollider> colliderToUse;
    Ref<NavMeshAgent> navAgentToUse;
    Ref<CharacterAI> characterAI;

    static void Describe(Fields<CharacterMovement>& f);

    float MoveSpeedMultiplier() const { return moveSpeedMultiplier; }
    bool IsOnGround() const { return isOnGround; }
    float CurrentYSpeed() const;

    /// Player movement for one physics step (owner, capsule enabled).
    void MoveAndRotateByControl(const Vec3& moveDirection, const Vec3& aimDirection);
    /// A bot's turning and velocity report for one physics step; its agent moves it.
    void MoveAndRotateByNavAgent(const Vec3& moveVelocity, const Vec3& aimDirection);
    /// Something within groundCheckDistance below the capsule.
    void CheckGroundStatus();
    /// Pushes the character (owner, dynamic body, on the ground); true when applied.
    bool TryGetForce(const Vec3& giverPosition, const Vec3& forceVector);
    /// Places the character for a (re)spawn (owner).
    void Reset(const Vec3& newPosition);
    /// Speed grows by this many percent of its current value.
    void ApplyBonusSpeed(int bonusAmount);
    /// Owner: dynamic while on, kinematic and still while off.
    void SetPhysicsApplied(bool isOn, bool shouldResetVelocity);
    void SetMechMode(bool isOn);
    void UseCollider(bool isOn);

    void Awake() override;
    void FixedUpdate() override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;

private:
    bool CanMove() const;
    bool AgentEnabled() const;
    void TurnTowards(const Vec3& direction, float factor);
    void ReportVelocity(Vec3 velocity);
};

}  // namespace quillet
