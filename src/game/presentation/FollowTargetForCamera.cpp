#include "game/presentation/FollowTargetForCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"

namespace quillet {

Vec3 FollowTargetForCamera::followPosition() const {
    // Someone else moved the camera (a cut, a test): that is the point followed from now on.
    if (!tracking_ || transform().position() != placed_) return transform().position();
    return follow_;
}

void FollowTargetForCamera::LateUpdate() {
    if (!target) return;
    Vec3 current = followPosition();
    Vec3 desired = target->transform().position() + offset;
    Vec3 next = desired;
    if (math::Distance(current, desired) > 0.01f) {
        // Lerp clamps its factor, so a long frame lands on the target instead of overshooting.
        next = math::Lerp(current, desired, 5.0f * machine().clock().deltaTime());
    }
    follow_ = next;
    placed_ = bounded ? KeptInBounds(next) : next;
    tracking_ = true;
    transform().setPosition(placed_);
}

Vec3 FollowTargetForCamera::KeptInBounds(const Vec3& position) const {
    const Camera* camera = GetComponent<Camera>();
    if (!camera) return position;
    // The ground under the four corners of the view, for the camera standing at `position`.
    Quat rotation = transform().rotation();
    Vec2 lo(1e30f), hi(-1e30f);
    int hits = 0;
    for (float vx : {0.0f, 1.0f})
        for (float vy : {0.0f, 1.0f}) {
            Vec3 local = glm::inverse(rotation) *
                         (camera->ViewportToWorldPoint({vx, vy, 1.0f}) - transform().position());
            Vec3 onCamera = position + rotation * local;
            Vec3 direction = camera->orthographic ? rotation * vec3::forward
                                                  : math::Normalized(onCamera - position);
            if (direction.y > -1e-4f) continue;  // this corner never meets the ground
            Vec3 ground = onCamera + direction * (-onCamera.y / direction.y);
            lo = glm::min(lo, Vec2(ground.x, ground.z));
            hi = glm::max(hi, Vec2(ground.x, ground.z));
            ++hits;
        }
    if (hits < 4) return position;
    auto shift = [](float low, float high, float min, float max) {
        if (high - low >= max - min) return 0.5f * (min + max) - 0.5f * (low + high);
        if (low < min) return min - low;
        if (high > max) return max - high;
        return 0.0f;
    };
    return position + Vec3(shift(lo.x, hi.x, boundsMin.x, boundsMax.x), 0.0f,
                           shift(lo.y, hi.y, boundsMin.y, boundsMax.y));
}

Vec3 FollowTargetForCamera::RuleViewportPoint(const Camera& camera, const Vec3& world) const {
    // The view judged from where it would stand without the bounds.
    Vec3 unshifted = world - (followPosition() - transform().position());
    if (!camera.orthographic || ruleOrthographicSize <= 0.0f)
        return camera.WorldToViewportPoint(unshifted);
    Vec3 local = glm::inverse(transform().rotation()) * (unshifted - transform().position());
    float half = ruleOrthographicSize;
    return {0.5f + 0.5f * local.x / (half * camera.aspect()), 0.5f + 0.5f * local.y / half,
            local.z};
}

}  // namespace quillet
