#pragma once

#include "engine/Math.h"
#include "engine/Ref.h"

namespace quillet {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

/// What a ray, sphere or capsule cast struck first.
struct RaycastHit {
    Ref<Collider> collider;
    /// The point on the struck surface, in world space.
    Vec3 point{0.0f};
    /// The struck surface's normal there, pointing back towards the caster.
    Vec3 normal{0.0f};
    /// How far along the cast direction the hit lies (for casts: how far the shape travelled).
    float distance = 0.0f;

    GameObject* gameObject() const;
    Transform* transform() const;
    /// The body the struck collider moves with, or null for map geometry.
    Rigidbody* rigidbody() const;
};

}  // namespace quillet
