/*
 * Turns a weapon kind and the seconds since its last shot and swap into a pose: where the hands
 * grip, how the held weapon moves and how the upper body follows. Nothing is stored between calls,
 * so the same times give the same pose and the caller owns the clocks. Motion builds the shot's
 * move for the kind first, then lays the swap's rise over it. Moves turn about the right shoulder
 * or slide the weapon, and fade with two shared curves over the elapsed time.
 */
#include "render/character/WeaponPose.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "render/character/HumanoidRig.h"

namespace quillet::render {
namespace {

float Radians(float degrees) {
    return degrees * (3.14159265f / 180.0f);
}

/// 1 at the moment of the event falling smoothly to 0 after `length` seconds.
float Decay(float since, float length) {
    // A negative, infinite or NaN time counts as no event, so a weapon that has yet to fire rests.
    // Halfway through, t is 0.5 and the result 0.5; the smoothstep flattens both ends, so the move
    // settles without a jerk.
    if (!std::isfinite(since) || since < 0.0f || since >= length) return 0.0f;
    float t = 1.0f - since / length;
    return t * t * (3.0f - 2.0f * t);
}

/// 0 at the event rising to 1 after `length` seconds and 0 again at the end: the middle of a
/// blow.
float Through(float since, float length) {
    // Gives the plain fraction of the blow that has passed, and -1 outside it. Callers test for t
    // >= 0 because 0 is a valid first moment.
    if (!std::isfinite(since) || since < 0.0f || since >= length) return -1.0f;
    return since / length;
}

// Read from the right: the pivot goes to the origin, the turn happens there, and the pivot goes
// back. Without the two shifts the weapon would swing about the body's origin.
Mat4 About(const Vec3& pivot, float radians, const Vec3& axis) {
    Mat4 m = glm::translate(Mat4{1.0f}, pivot);
    m = glm::rotate(m, radians, axis);
    return glm::translate(m, -pivot);
}

}  // namespace

// Matches whole names, case included; an unknown or empty name ends up as a Rifle.
WeaponKind WeaponKindOf(const std::string& animationName) {
    if (animationName == "Melee") return WeaponKind::Melee;
    if (animationName == "Launcher") return WeaponKind::Launcher;
    if (animationName == "Staff" || animationName == "Healing") return WeaponKind::Staff;
    if (animationName == "Throw") return WeaponKind::Throw;
    if (animationName == "Plant" || animationName == "Mine") return WeaponKind::Plant;
    if (animationName == "Mech") return WeaponKind::Mech;
    // Rifle, Ranged, Pistol, Shotgun, Sniper: a gun held in front.
    return WeaponKind::Rifle;
}

WeaponGrips WeaponPose::Grips(WeaponKind kind) {
    switch (kind) {
        case WeaponKind::Rifle:
            return {Vec3(0.0f, -0.06f, -0.1f), Vec3(0.0f, -0.06f, 0.3f)};
        case WeaponKind::Launcher:
            return {Vec3(0.0f, -0.12f, 0.05f), Vec3(0.0f, -0.12f, 0.45f)};
        case WeaponKind::Plant:
            return {Vec3(0.17f, 1.0f, 0.4f), Vec3(-0.17f, 1.0f, 0.4f)};
        case WeaponKind::Melee:
        case WeaponKind::Staff:
        case WeaponKind::Throw:
            // The right hand holds the weapon at its own origin and the left stays free.
            return {Vec3(0.0f), std::nullopt};
        case WeaponKind::Mech:
            return {};
    }
    // Reached only by a value outside the enumerators; neither hand grips then.
    return {};
}

WeaponMotion WeaponPose::Motion(WeaponKind kind, float sinceFire, float sinceSwap) {
    WeaponMotion m;
    Vec3 shoulder = HumanoidRig::Shoulder(true);
    switch (kind) {
        case WeaponKind::Rifle: {
            // The kick is strongest at the shot itself and fades. At 0.07 s k is 0.5: the weapon
            // sits 0.035 back, turned -3.5 degrees, with a lean of -2.
            float k = Decay(sinceFire, 0.14f);
            m.weapon = glm::translate(Mat4{1.0f}, Vec3(0.0f, 0.0f, -0.07f * k)) *
                       About(shoulder, Radians(-7.0f * k), vec3::right);
            m.lean = -4.0f * k;
            break;
        }
        case WeaponKind::Launcher: {
            float k = Decay(sinceFire, 0.3f);
            m.weapon = glm::translate(Mat4{1.0f}, Vec3(0.0f, 0.0f, -0.14f * k)) *
                       About(shoulder, Radians(-12.0f * k), vec3::right);
            m.lean = -8.0f * k;
            break;
        }
        case WeaponKind::Melee: {
            // A swipe from the right across to the left.
            float t = Through(sinceFire, 0.35f);
            if (t >= 0.0f) {
                float e = t * t * (3.0f - 2.0f * t);
                // The yaw runs from 70 towards -80 degrees, and the last factor brings it home
                // over the final 30% of the blow. At t = 0.5 it is -5 degrees, at 0.7 about -48,
                // and at 1 it is 0, so the weapon doesn't snap when the blow ends.
                float yaw = Radians(70.0f - 150.0f * e) * (1.0f - std::max(0.0f, t - 0.7f) / 0.3f);
                m.weapon = About(shoulder, yaw, vec3::up);
                m.twist = -20.0f * std::sin(3.14159265f * t);
                m.lean = 8.0f * std::sin(3.14159265f * t);
            }
            break;
        }
        case WeaponKind::Staff: {
            float k = Decay(sinceFire, 0.32f);
            m.weapon = About(shoulder, Radians(40.0f * k), vec3::right);
            m.lean = 5.0f * k;
            break;
        }
        case WeaponKind::Throw: {
            // Wound back, then the arm comes over and forward.
            float t = Through(sinceFire, 0.4f);
            if (t >= 0.0f) {
                // The wind-up peaks at t = 0.175 and is over at 0.35; the min holds the sine at
                // its end, about 0, from then on.
                float back = std::sin(3.14159265f * std::min(t / 0.35f, 1.0f));
                // The forward swing starts where the wind-up ends, so the two never overlap. It
                // peaks at t = 0.675, when the weapon is 0.45 forward and 0.1 down.
                float over = t < 0.35f ? 0.0f : std::sin(3.14159265f * (t - 0.35f) / 0.65f);
                m.weapon = glm::translate(Mat4{1.0f}, Vec3(0.0f, 0.15f * back - 0.1f * over,
                                                           -0.3f * back + 0.45f * over));
                m.twist = 15.0f * back - 15.0f * over;
                m.lean = 10.0f * over;
            }
            break;
        }
        case WeaponKind::Plant: {
            float t = Through(sinceFire, 0.45f);
            if (t >= 0.0f) {
                // Half a sine: down and up again, lowest at 0.225 s, with the body leaning 22
                // degrees and dropping 0.12.
                float k = std::sin(3.14159265f * t);
                m.weapon = glm::translate(Mat4{1.0f}, Vec3(0.0f, -0.35f * k, 0.1f * k));
                m.lean = 22.0f * k;
                m.drop = 0.12f * k;
            }
            break;
        }
        case WeaponKind::Mech: {
            float k = Decay(sinceFire, 0.12f);
            m.weapon = glm::translate(Mat4{1.0f}, Vec3(0.0f, 0.0f, -0.1f * k));
            break;
        }
    }
    // A new weapon comes up from low in front.
    float swap = Decay(sinceSwap, kSwapTime);
    // Multiplied on the left, so the swap moves the weapon after the shot's own move and both show
    // when they overlap. Halfway, at 0.15 s, the weapon is 0.15 low and turned 27.5 degrees.
    if (swap > 0.0f && kind != WeaponKind::Mech)
        m.weapon = glm::translate(Mat4{1.0f}, Vec3(0.0f, -0.3f * swap, 0.0f)) *
                   About(shoulder, Radians(55.0f * swap), vec3::right) * m.weapon;
    return m;
}

}  // namespace quillet::render
