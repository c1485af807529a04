/*
 * Converts between world, viewport and screen coordinates and builds picking rays. The viewport
 * runs from 0 to 1 across the view, and screen points are the same scaled by the pixel size, so
 * the screen versions wrap the viewport ones. Both directions rest on HalfExtentAt, which holds
 * the only difference between orthographic and perspective views. The z of a point is its depth
 * along the camera's forward axis, not its distance from the camera.
 */
#include "engine/camera/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Machine.h"

namespace quillet {

namespace {
constexpr float kDeg = 0.017453292519943295f;
constexpr float kMinDepth = 1e-6f;
}  // namespace

Camera* Camera::main(Machine& machine) {
    return machine.cameras().main();
}

void Camera::OnEnable() {
    machine().cameras().Register(*this);
}

void Camera::OnDisable() {
    machine().cameras().Unregister(*this);
}

int Camera::pixelWidth() const {
    // At least one pixel, so aspect and the screen conversions never divide by zero.
    return std::max(machine().device().screenWidth, 1);
}

int Camera::pixelHeight() const {
    return std::max(machine().device().screenHeight, 1);
}

float Camera::aspect() const {
    return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

// Half the width and height of the view at a depth. With a 60 degree field of view and depth 10,
// the half height is 10 * tan(30 degrees), about 5.77; an orthographic view ignores depth. The
// clamp stays below 180 degrees, where the tangent blows up.
Vec2 Camera::HalfExtentAt(float depth) const {
    float halfHeight = orthographic
                           ? std::max(std::abs(orthographicSize), 1e-6f)
                           : depth * std::tan(std::clamp(fieldOfView, 1e-3f, 179.0f) * 0.5f * kDeg);
    return {halfHeight * aspect(), halfHeight};
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
    Vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
    float depth = local.z;
    // A point level with the camera would divide by zero, so its depth is nudged but keeps its
    // sign. The caller still gets the true local.z.
    if (!orthographic && std::abs(depth) < kMinDepth) depth = depth < 0.0f ? -kMinDepth : kMinDepth;
    Vec2 half = HalfExtentAt(depth);
    return {0.5f + 0.5f * local.x / half.x, 0.5f + 0.5f * local.y / half.y, local.z};
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    Vec3 v = WorldToViewportPoint(world);
    return {v.x * pixelWidth(), v.y * pixelHeight(), v.z};
}

Vec3 Camera::ViewportToWorldPoint(const Vec3& viewport) const {
    Vec2 half = HalfExtentAt(viewport.z);
    Vec3 local((viewport.x - 0.5f) * 2.0f * half.x, (viewport.y - 0.5f) * 2.0f * half.y,
               viewport.z);
    return transform().position() + transform().rotation() * local;
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
    return ViewportToWorldPoint({screen.x / pixelWidth(), screen.y / pixelHeight(), screen.z});
}

Ray Camera::ViewportPointToRay(const Vec2& viewport) const {
    // Two points at one viewport position, a unit of depth apart, give the direction without a
    // case for each projection: rays fan out in perspective and run parallel in orthographic. The
    // origin lies on the near plane, not at the camera.
    Vec3 nearPoint = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane});
    Vec3 farPoint = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane + 1.0f});
    return {nearPoint, math::Normalized(farPoint - nearPoint)};
}

Ray Camera::ScreenPointToRay(const Vec2& screen) const {
    return ViewportPointToRay({screen.x / pixelWidth(), screen.y / pixelHeight()});
}

}  // namespace quillet
