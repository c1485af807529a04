#pragma once

#include <optional>
#include <vector>

#include "engine/Color.h"
#include "engine/Math.h"
#include "render/character/FigurePart.h"

namespace quillet::render {

/// What poses a humanoid this frame. Positions are in the body's own space (y up, z forward,
/// feet at the origin), as the body node of the character template lays it out.
struct HumanoidInput {
    /// The body node's world frame.
    Mat4 body{1.0f};
    /// The skin's material colour: clothes of the torso, arms and legs.
    Color material = Color::White();
    Color flesh{0.95f, 0.80f, 0.64f, 1.0f};
    /// Locomotion values of the animator: direction in the body's axes and speed (0..√2).
    float forward = 0.0f;
    float right = 0.0f;
    float speed = 0.0f;
    /// Run cycle position in cycles (its fraction is the place in the stride).
    float runPhase = 0.0f;
    /// Seconds of real time, for breathing.
    float breath = 0.0f;
    /// 1 right after a hit, falling to 0.
    float flinch = 0.0f;
    /// The upper body's lean forward and twist (degrees) and drop (units) of the weapon's move.
    float lean = 0.0f;
    float twist = 0.0f;
    float drop = 0.0f;
    /// Riding: sits with the legs forward and the hands on the hull.
    bool seated = false;
    /// Where the hands hold on, in body space; a free hand swings with the stride.
    std::optional<Vec3> rightHand;
    std::optional<Vec3> leftHand;
    /// Head and back attachment nodes in body space, and what the skin hung on them (each
    /// model relative to its node).
    Vec3 headNode{0.0f, 1.8f, 0.0f};
    Vec3 backNode{0.0f, 1.2f, -0.4f};
    std::vector<DrawItem> headParts;
    std::vector<DrawItem> backParts;
};

/// A small armed humanoid from primitives, drawn to read from above: a big head with a visor
/// that shows where it faces, broad shoulders, arms that reach the weapon, swinging legs
/// whose knees bend as each one swings forward.
class HumanoidRig {
public:
    static constexpr float kHipHeight = 0.85f;
    static constexpr float kShoulderHeight = 1.40f;
    static constexpr float kShoulderHalfWidth = 0.38f;
    static constexpr float kUpperArm = 0.36f;
    static constexpr float kForearm = 0.36f;
    static constexpr float kLeg = 0.80f;
    /// The leg's upper part; the lower one (to the ankle) is the rest of kLeg.
    static constexpr float kThigh = 0.42f;
    /// How far the knee bends as the leg swings forward at full speed, and while it carries.
    static constexpr float kKneeSwingDegrees = 62.0f;
    static constexpr float kKneeStanceDegrees = 8.0f;
    /// Stride cycles per second at full speed.
    static constexpr float kStrideRate = 1.8f;

    static Vec3 Shoulder(bool right) {
        return {right ? kShoulderHalfWidth : -kShoulderHalfWidth, kShoulderHeight, 0.0f};
    }
    /// The upper body's motion in body space (bob, lean, twist, flinch): torso, head, arms and
    /// the held weapon move with it.
    static Mat4 UpperBody(const HumanoidInput& in);
    /// The parts in world space.
    static std::vector<FigurePart> Build(const HumanoidInput& in);
};

}  // namespace quillet::render
