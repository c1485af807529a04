#pragma once

#include "engine/physics/Collider.h"

namespace quillet {

/// A capsule around `center` along `direction` (0 x, 1 y, 2 z) whose total length, end caps
/// included, is `height`; shorter than 2 × radius it is a ball. The scale along the axis scales
/// the length, the larger of the other two the radius.
class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;

    static void Describe(Fields<CapsuleCollider>& f) {
        DescribeCollider(f);
        f.add("radius", &CapsuleCollider::radius)
            .add("height", &CapsuleCollider::height)
            .add("direction", &CapsuleCollider::direction);
    }
    ColliderShapeParams shapeParams() const override {
        return {ColliderShape::Capsule, Vec3(0.0f), radius, height, direction};
    }
};

}  // namespace quillet
