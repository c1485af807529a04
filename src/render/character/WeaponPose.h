#pragma once

#include <optional>
#include <string>

#include "engine/Math.h"

namespace quillet::render {

/// How a weapon is held, from its animation name ("Rifle", "Melee", "Launcher"...).
enum class WeaponKind { Rifle, Melee, Launcher, Staff, Throw, Plant, Mech };

WeaponKind WeaponKindOf(const std::string& animationName);

/// Where the hands hold a weapon of a kind, in the weapon's own space; none is a free hand.
struct WeaponGrips {
    std::optional<Vec3> right;
    std::optional<Vec3> left;
};

/// The moves of a kind after a shot and after a swap, in body space.
struct WeaponMotion {
    /// Applied to the held weapon (and so to the hands on it).
    Mat4 weapon{1.0f};
    /// The upper body's lean forward and twist in degrees, and how far it drops.
    float lean = 0.0f;
    float twist = 0.0f;
    float drop = 0.0f;
};

class WeaponPose {
public:
    /// Seconds a swap takes to bring the new weapon up.
    static constexpr float kSwapTime = 0.3f;

    static WeaponGrips Grips(WeaponKind kind);
    /// `sinceFire` and `sinceSwap` in seconds (large when long ago).
    static WeaponMotion Motion(WeaponKind kind, float sinceFire, float sinceSwap);
};

}  // namespace quillet::render
