#pragma once

#include <optional>

#include "engine/Math.h"

namespace quillet {
class Machine;
}

namespace quillet::render {

/// Turns the mouse pointer into the aiming stick's deflection: the direction from the local hero
/// to the ground point under the pointer, expressed in the sticks the hero's control reads
/// against the main camera.
class MouseAimSolver {
public:
    /// A pointer closer than this (screen points) to the hero gives no aim.
    explicit MouseAimSolver(float deadZone) : deadZone_(deadZone) {}

    /// The unit stick deflection for a pointer at `pointer` (screen points, origin top left, on a
    /// screen `screenHeight` high); zero inside the dead zone; nothing when there is no hero in a
    /// room, no main camera, or the hero is behind it.
    std::optional<Vec2> Solve(Machine& machine, const Vec2& pointer, float screenHeight) const;

private:
    float deadZone_;
};

}  // namespace quillet::render
