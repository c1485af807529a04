#pragma once

#include <cstdint>
#include <optional>

#include "engine/Math.h"

namespace quillet::render {

/// An on-screen joystick: it appears where its pointer goes down, and the pointer's offset from
/// that centre, as a share of the radius, gives the two axes. Screen points have their origin at
/// the top left with y pointing down; the axes have y pointing up, as the sticks of the game do.
class VirtualJoystick {
public:
    /// `radius` in screen points; `deadZone` as a share of the radius (0..1).
    explicit VirtualJoystick(float radius = 80.0f, float deadZone = 0.1f);

    void setRadius(float radius);
    float radius() const { return radius_; }
    float deadZone() const { return deadZone_; }

    /// Takes the pointer and centres the stick on it; false when another pointer holds it.
    bool Down(int64_t pointer, const Vec2& at);
    /// False when `pointer` is not the one holding the stick.
    bool Move(int64_t pointer, const Vec2& at);
    bool Up(int64_t pointer);
    void Release();

    bool held() const { return pointer_.has_value(); }
    std::optional<int64_t> pointer() const { return pointer_; }
    Vec2 centre() const { return centre_; }
    /// Where the knob is drawn: the pointer, pulled back onto the rim when beyond it.
    Vec2 knob() const;
    /// x right, y up, of length at most 1; zero inside the dead zone, which is cut out so that
    /// the value starts from 0 at its edge and still reaches 1 at the rim.
    Vec2 axes() const;

private:
    float radius_;
    float deadZone_;
    std::optional<int64_t> pointer_;
    Vec2 centre_{0.0f};
    Vec2 at_{0.0f};
};

/// The dead-zone rule the sticks share (the on-screen ones and a gamepad's): a deflection of
/// length at most 1 comes back with its direction kept, zero up to `deadZone`, rescaled beyond.
Vec2 ApplyRadialDeadZone(const Vec2& deflection, float deadZone);

}  // namespace quillet::render
