#include "game/presentation/FollowTargetForCamera.h"

#include "engine/Machine.h"

namespace quillet {

void FollowTargetForCamera::LateUpdate() {
    if (!target) return;
    Vec3 desired = target->transform().position() + offset;
    Vec3 current = transform().position();
    if (math::Distance(current, desired) > 0.01f) {
        // Lerp clamps its factor, so a long frame lands on the target instead of overshooting.
        transform().setPosition(math::Lerp(current, desired, 5.0f * machine().clock().deltaTime()));
    } else {
        transform().setPosition(desired);
    }
}

}  // namespace quillet
