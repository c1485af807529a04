/*
 * Builds the view and projection matrices from a camera's pose and lens values. Of and Default
 * both go through Make, which first moves degenerate sizes and planes into a usable range.
 */
#include "render/CameraView.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/Transform.h"
#include "engine/camera/Camera.h"

namespace quillet::render {

namespace {

CameraView Make(const Vec3& position, const Quat& rotation, bool orthographic, float size,
                float fov, float nearPlane, float farPlane, float aspect) {
    CameraView v;
    v.position = position;
    v.forward = rotation * vec3::forward;
    v.up = rotation * vec3::up;
    v.right = rotation * vec3::right;
    v.orthographic = orthographic;
    aspect = std::max(aspect, 1e-4f);
    v.nearPlane = std::max(nearPlane, 1e-3f);
    // Both projections divide by far minus near, so far is kept beyond near: near 0.3 with far 0.1
    // gives far 0.31.
    v.farPlane = std::max(farPlane, v.nearPlane + 1e-2f);
    // GL looks down -Z of a right-handed view space; the camera looks down its +Z, so the view
    // mirrors z (x stays right, y up).
    Mat4 world = glm::translate(Mat4(1.0f), position) * glm::mat4_cast(rotation);
    // A point 5 units ahead has z 5 in the camera's space and -5 after the mirror. Mirroring also
    // reverses the winding of triangles on screen.
    v.view = glm::scale(Mat4(1.0f), Vec3(1, 1, -1)) * glm::inverse(world);
    if (orthographic) {
        // The size is half the picture's height: 12 at aspect 1.5 shows 24 units by 36.
        float h = std::max(std::abs(size), 1e-4f);
        v.projection = glm::ortho(-h * aspect, h * aspect, -h, h, v.nearPlane, v.farPlane);
    } else {
        float f = glm::radians(std::clamp(fov, 1e-3f, 179.0f));
        v.projection = glm::perspective(f, aspect, v.nearPlane, v.farPlane);
    }
    return v;
}

}  // namespace

CameraView CameraView::Of(const Camera& camera, float aspect) {
    const Transform& t = camera.transform();
    return Make(t.position(), t.rotation(), camera.orthographic, camera.orthographicSize,
                camera.fieldOfView, camera.nearClipPlane, camera.farClipPlane, aspect);
}

CameraView CameraView::Default(float aspect) {
    return Make({0, 30, -12}, math::Euler(65, 0, 0), true, 12, 60, 0.3f, 1000, aspect);
}

}  // namespace quillet::render
