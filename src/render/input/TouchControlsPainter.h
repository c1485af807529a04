#pragma once

#include "engine/Math.h"

namespace quillet::render {

class VirtualJoystick;

/// Draws the on-screen joysticks and fire button on ImGui's foreground draw list.
class TouchControlsPainter {
public:
    /// The fire button: centre as shares of width and height, radius as a share of the shorter
    /// side.
    TouchControlsPainter(Vec2 fireButtonCentre, float fireButtonRadius)
        : fireCentre_(fireButtonCentre), fireRadius_(fireButtonRadius) {}

    /// Inside an ImGui frame; positions are screen points on a screen of the given size, scaled
    /// to ImGui's display. Does nothing without an ImGui context.
    void Paint(const VirtualJoystick& moveStick, const VirtualJoystick& aimStick, bool firing,
               int screenWidth, int screenHeight) const;

private:
    Vec2 fireCentre_;
    float fireRadius_;
};

}  // namespace quillet::render
