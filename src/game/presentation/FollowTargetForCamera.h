#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

class Camera;

/// Keeps the camera above its target (the local hero), easing towards it once per frame after
/// all movement. The camera's rotation is never changed here.
///
/// A map may keep the view inside its grounds: with `bounded`, the camera is shifted so that the
/// ground it shows (the plane y = 0) stays within `boundsMin`..`boundsMax` (x, z), centred where
/// the view is wider than the bounds. The easing follows the unshifted point, so the shift never
/// lags or overshoots.
///
/// Game rules that ask what the camera sees (a hit on a character out of view) ask
/// `RuleViewportPoint`: the view at the followed point, unshifted, and as tall as
/// `ruleOrthographicSize` when that is set, so a closer picture does not change them.
class FollowTargetForCamera : public Component {
public:
    Ref<GameObject> target;
    Vec3 offset{0.0f, 7.5f, 0.0f};
    bool bounded = false;
    Vec2 boundsMin{-1e6f, -1e6f};
    Vec2 boundsMax{1e6f, 1e6f};
    /// Half the height of the view the rules judge by (0: the camera's own).
    float ruleOrthographicSize = 0.0f;

    static void Describe(Fields<FollowTargetForCamera>& f) {
        f.add("target", &FollowTargetForCamera::target)
            .add("offset", &FollowTargetForCamera::offset)
            .add("bounded", &FollowTargetForCamera::bounded)
            .add("boundsMin", &FollowTargetForCamera::boundsMin)
            .add("boundsMax", &FollowTargetForCamera::boundsMax)
            .add("ruleOrthographicSize", &FollowTargetForCamera::ruleOrthographicSize);
    }

    void LateUpdate() override;

    /// Where the camera would stand without the bounds.
    Vec3 followPosition() const;
    /// `world` across the rules' view (0..1 inside, z the depth in front), as
    /// Camera::WorldToViewportPoint gives it for the camera on this object.
    Vec3 RuleViewportPoint(const Camera& camera, const Vec3& world) const;

private:
    Vec3 KeptInBounds(const Vec3& position) const;

    bool tracking_ = false;
    Vec3 follow_{0.0f};
    Vec3 placed_{0.0f};
};

}  // namespace quillet
