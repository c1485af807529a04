#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace quillet {

struct BodyRecord;

/// Flags of Rigidbody::constraints: axes along which the body does not move or about which it
/// does not turn, in world space. Combine with |.
struct RigidbodyConstraints {
    enum : int {
        None = 0,
        FreezePositionX = 2,
        FreezePositionY = 4,
        FreezePositionZ = 8,
        FreezeRotationX = 16,
        FreezeRotationY = 32,
        FreezeRotationZ = 64,
        FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
        FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
        FreezeAll = FreezePosition | FreezeRotation,
    };
};

enum class ForceMode {
    Force,           // newtons, over the next fixed step
    Acceleration,    // metres per second², over the next fixed step, whatever the mass
    Impulse,         // newton-seconds, at once
    VelocityChange,  // metres per second, at once, whatever the mass
};

/// Makes its object a physical body: the colliders on it and below it move with it. A dynamic
/// body is moved by gravity, forces, velocities and contacts and writes its pose back to the
/// transform after every fixed step; a kinematic one follows its transform (moved by code) and
/// pushes dynamic bodies aside. Moving a dynamic body's transform by code teleports it.
class Rigidbody final : public Component {
public:
    static void Describe(Fields<Rigidbody>& f);

    float mass() const { return mass_; }
    void setMass(float mass);
    /// Linear and angular damping, per second.
    float drag() const { return drag_; }
    void setDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void setAngularDrag(float drag);
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool on);
    bool isKinematic() const { return isKinematic_; }
    /// Switching either way zeroes the velocities.
    void setKinematic(bool on);
    int constraints() const { return constraints_; }
    void setConstraints(int flags);

    /// A kinematic body reports the velocity of its last move; setting it does nothing.
    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    /// Radians per second about each world axis.
    Vec3 angularVelocity() const;
    void setAngularVelocity(const Vec3& w);

    /// The body's pose; setting it moves the body and its transform at once, velocity kept.
    Vec3 position() const;
    void setPosition(const Vec3& p);
    Quat rotation() const;
    void setRotation(const Quat& q);
    /// Moves the body there during the next fixed step (a kinematic body sweeps, pushing what it
    /// meets; a dynamic one is placed).
    void MovePosition(const Vec3& p);
    void MoveRotation(const Quat& q);
    /// Places the body exactly, at once (a respawn); with zeroVelocity its motion stops too.
    void Teleport(const Vec3& position, const Quat& rotation, bool zeroVelocity);

    /// Ignored by kinematic bodies.
    void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend struct PhysicsAccess;

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    int constraints_ = RigidbodyConstraints::None;
    // Kept while the body is not in the world (inactive object), handed over when it enters.
    Vec3 velocity_{0.0f};
    Vec3 angularVelocity_{0.0f};
    BodyRecord* record_ = nullptr;  // owned by the physics world while registered
};

}  // namespace quillet
