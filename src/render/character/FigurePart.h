#pragma once

#include <vector>

#include "engine/Math.h"
#include "render/DrawList.h"

namespace quillet::render {

/// The rigid pieces a figure is made of; the rag doll tumbles each one on its own.
enum class FigurePartId {
    Torso,  // with the back parts
    Head,   // with the head parts
    LeftUpperArm,
    LeftForearm,  // with the hand
    RightUpperArm,
    RightForearm,
    LeftLeg,  // below the knee, with the foot
    RightLeg,
    Weapon,
    MechHull,
    MechLeftLeg,
    MechRightLeg,
    MechGun,
    Shield,
    LeftThigh,
    RightThigh,
};

/// One rigid piece: a frame (rotation and translation only, so the rag doll can move it as a
/// body) and the solids drawn in it, each `model` relative to the frame.
struct FigurePart {
    FigurePartId id = FigurePartId::Torso;
    Mat4 frame{1.0f};
    /// Roughly the half thickness, for resting on the ground.
    float radius = 0.1f;
    std::vector<DrawItem> shapes;

    Vec3 position() const { return Vec3(frame[3]); }
};

/// Adds every shape of the parts to the list in world space.
void EmitParts(const std::vector<FigurePart>& parts, DrawList& out);

}  // namespace quillet::render
