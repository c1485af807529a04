#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace quillet {

class Rigidbody;
struct ColliderRecord;

enum class ColliderShape { Box, Sphere, Capsule };

/// The unscaled shape a collider describes; the object's world scale is applied on top.
struct ColliderShapeParams {
    ColliderShape kind = ColliderShape::Box;
    Vec3 size{1.0f};
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;  // the capsule's axis: 0 x, 1 y, 2 z
    bool operator==(const ColliderShapeParams&) const = default;
};

/// A collision volume on an object. With no Rigidbody on its object or above it, it is static map
/// geometry; otherwise it moves with that body. A trigger blocks nothing: it reports overlaps
/// (OnTriggerEnter/Stay/Exit, to every component of both objects) and queries do not see it.
/// Changes to the shape fields, isTrigger or the object's scale or layer take effect at the next
/// fixed step (or PhysicsWorld::SyncTransforms).
class Collider : public Component {
public:
    Vec3 center{0.0f};
    bool isTrigger = false;
    /// Surface friction and bounce; a body uses its first collider's values. Frictions multiply.
    float friction = 0.6f;
    float bounciness = 0.0f;

    virtual ColliderShapeParams shapeParams() const = 0;
    /// The body this collider moves with: on its object or the nearest one above, or null.
    Rigidbody* attachedRigidbody() const;
    /// The collider's centre in world space.
    Vec3 worldCenter() const;

    void OnEnable() override;
    void OnDisable() override;

protected:
    template <typename T>
    static void DescribeCollider(Fields<T>& f) {
        f.template add<Vec3>("center", &T::center)
            .template add<bool>("isTrigger", &T::isTrigger)
            .template add<float>("friction", &T::friction)
            .template add<float>("bounciness", &T::bounciness);
    }

private:
    friend struct PhysicsAccess;
    ColliderRecord* record_ = nullptr;  // owned by the physics world while registered
};

}  // namespace quillet
