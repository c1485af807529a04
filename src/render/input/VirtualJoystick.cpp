/*
 * Follows one pointer from press to release and turns its offset from the press point into stick
 * axes. Down claims the stick, and Move and Up change nothing for other pointer ids, so two sticks
 * can be offered the same touch events.
 */
#include "render/input/VirtualJoystick.h"

#include <algorithm>
#include <cmath>

namespace quillet::render {

namespace {
constexpr float kMinRadius = 1.0f;
}  // namespace

Vec2 ApplyRadialDeadZone(const Vec2& deflection, float deadZone) {
    float length = std::sqrt(deflection.x * deflection.x + deflection.y * deflection.y);
    // The upper limit keeps the divisor 1 - deadZone above zero.
    deadZone = std::clamp(deadZone, 0.0f, 0.99f);
    if (length <= deadZone || length <= 0.0f) return Vec2(0.0f);
    float clamped = std::min(length, 1.0f);
    // With a dead zone of 0.1, a length of 0.55 becomes (0.55 - 0.1) / 0.9 = 0.5.
    float scaled = (clamped - deadZone) / (1.0f - deadZone);
    return deflection * (scaled / length);
}

VirtualJoystick::VirtualJoystick(float radius, float deadZone)
    : radius_(std::max(radius, kMinRadius)), deadZone_(std::clamp(deadZone, 0.0f, 0.99f)) {}

void VirtualJoystick::setRadius(float radius) {
    radius_ = std::max(radius, kMinRadius);
}

bool VirtualJoystick::Down(int64_t pointer, const Vec2& at) {
    if (pointer_) return false;
    pointer_ = pointer;
    centre_ = at_ = at;
    return true;
}

bool VirtualJoystick::Move(int64_t pointer, const Vec2& at) {
    // An empty pointer_ equals no id, so a free stick refuses moves too.
    if (pointer_ != pointer) return false;
    at_ = at;
    return true;
}

bool VirtualJoystick::Up(int64_t pointer) {
    if (pointer_ != pointer) return false;
    Release();
    return true;
}

void VirtualJoystick::Release() {
    pointer_.reset();
    at_ = centre_;
}

Vec2 VirtualJoystick::knob() const {
    Vec2 d = at_ - centre_;
    float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length <= radius_) return at_;
    return centre_ + d * (radius_ / length);
}

Vec2 VirtualJoystick::axes() const {
    if (!pointer_) return Vec2(0.0f);
    Vec2 d = (at_ - centre_) / radius_;
    return ApplyRadialDeadZone({d.x, -d.y}, deadZone_);
}

}  // namespace quillet::render
