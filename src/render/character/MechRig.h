#pragma once

#include <vector>

#include "engine/Color.h"
#include "engine/Math.h"
#include "render/character/FigurePart.h"

namespace quillet::render {

/// What poses the mech this frame, in the mech node's own space (feet at the origin).
struct MechInput {
    /// The mech node's world frame.
    Mat4 mech{1.0f};
    Color hull{0.44f, 0.47f, 0.50f, 1.0f};
    /// A stripe in the rider's colour tells whose mech it is.
    Color accent = Color::White();
    float forward = 0.0f;
    float right = 0.0f;
    float speed = 0.0f;
    float walkPhase = 0.0f;
    /// 1 right after a volley, falling to 0.
    float kick = 0.0f;
    /// The hull plates' surface (a framed-face material; all 0: plain).
    Vec4 panel{0.0f};
    /// Seconds of wall-clock time, for the lights' blink.
    float time = 0.0f;
};

/// The walker a character rides: a broad hull of framed plates the rider sits in, with vents,
/// an antenna, a sensor eye, running lights that blink in turn and a stripe in the rider's
/// colour; heavy legs with knee guards and pistons that swing as it walks; gun pods on the
/// shoulders where the mech guns hang.
class MechRig {
public:
    static constexpr float kHipHeight = 0.95f;
    static constexpr float kLeg = 0.95f;
    /// Stride cycles per second at full speed: slower and heavier than on foot.
    static constexpr float kStrideRate = 1.1f;

    /// The hull's motion (bob, recoil) in mech space: the rider and the guns move with it.
    static Mat4 Hull(const MechInput& in);
    static std::vector<FigurePart> Build(const MechInput& in);
};

}  // namespace quillet::render
