#pragma once

#include "engine/physics/Collider.h"

namespace quillet {

/// A ball of `radius` around `center`; the object's largest scale axis scales it.
class SphereCollider final : public Collider {
public:
    float radius = 0.5f;

    static void Describe(Fields<SphereCollider>& f) {
        DescribeCollider(f);
        f.add("radius", &SphereCollider::radius);
    }
    ColliderShapeParams shapeParams() const override {
        return {ColliderShape::Sphere, Vec3(0.0f), radius, 0.0f, 1};
    }
};

}  // namespace quillet
