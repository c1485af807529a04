#pragma once

#include "engine/physics/Collider.h"

namespace quillet {

/// A box of `size`, centred on `center`, in the object's axes.
class BoxCollider final : public Collider {
public:
    Vec3 size{1.0f};

    static void Describe(Fields<BoxCollider>& f) {
        DescribeCollider(f);
        f.add("size", &BoxCollider::size);
    }
    ColliderShapeParams shapeParams() const override {
        return {ColliderShape::Box, size, 0.0f, 0.0f, 1};
    }
};

}  // namespace quillet
