#pragma once

#include <vector>

#include "engine/Math.h"

namespace quillet {

class Collider;
class GameObject;
class Rigidbody;

/// One point where two colliders touch.
struct ContactPoint {
    Vec3 point{0.0f};
    /// Points from the other collider towards the one receiving the callback.
    Vec3 normal{0.0f};
    /// Negative while the two overlap.
    float separation = 0.0f;
};

/// A contact between a body and something solid, as seen by one side (OnCollisionEnter/Stay/Exit).
/// The pointers are valid during the callback only.
struct Collision {
    /// The other side's collider and the body it moves with (null for map geometry).
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    /// The other side's velocity subtracted from this side's.
    Vec3 relativeVelocity{0.0f};
    /// Empty on exit.
    std::vector<ContactPoint> contacts;

    GameObject* gameObject() const;
};

}  // namespace quillet
