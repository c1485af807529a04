#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"

namespace quillet {

/// Keeps its object at a fixed offset from a point on a target's vertical axis and turns it
/// about that axis (the rotating shield).
class OrbitAround : public Component {
public:
    float degreesPerSecond = 180.0f;

    static void Describe(Fields<OrbitAround>& f) {
        f.add("degreesPerSecond", &OrbitAround::degreesPerSecond);
    }

    /// Orbits the point (target.x, height, target.z), keeping the present offset from it.
    void Follow(Transform& target, float height);

    void LateUpdate() override;

private:
    Vec3 Centre() const;

    Ref<Transform> target_;
    float height_ = 0.0f;
    Vec3 offset_{0.0f};
};

}  // namespace quillet
