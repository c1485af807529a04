#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// Keeps the camera above its target (the local hero), easing towards it once per frame after
/// all movement. The camera's rotation is never changed here.
class FollowTargetForCamera : public Component {
public:
    Ref<GameObject> target;
    Vec3 offset{0.0f, 7.5f, 0.0f};

    static void Describe(Fields<FollowTargetForCamera>& f) {
        f.add("target", &FollowTargetForCamera::target)
            .add("offset", &FollowTargetForCamera::offset);
    }

    void LateUpdate() override;
};

}  // namespace quillet
