/*
 * Poses a humanoid from one frame's input, keeping nothing between calls. StrideOf turns the
 * locomotion values into a swing angle and axis, and UpperBody turns them, with breath, lean and
 * flinch, into one rigid matrix. Build hangs the torso, head, shoulders and hips on that matrix,
 * finds elbows and knees with the two-bone solver and spans the joints with limbs. Everything is
 * laid out in body space, and Place moves it into the world as the last step.
 */
#include "render/character/HumanoidRig.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "render/character/FigureShapes.h"

namespace quillet::render {
namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr Vec3 kTorsoCentre{0.0f, 1.15f, 0.0f};
constexpr Vec3 kHeadCentre{0.0f, 1.78f, 0.02f};
constexpr float kTorsoHalfDepth = 0.21f;
constexpr float kHeadSize = 0.62f;
constexpr float kHipHalfWidth = 0.17f;
constexpr float kSeatedDrop = 0.30f;
constexpr Color kDark{0.13f, 0.14f, 0.17f, 1.0f};
constexpr Color kCloth{0.25f, 0.25f, 0.28f, 1.0f};

float Radians(float degrees) {
    return degrees * (kTwoPi / 360.0f);
}

Vec3 Apply(const Mat4& m, const Vec3& p) {
    return Vec3(m * Vec4(p, 1.0f));
}

/// How far along and in which direction the character runs, in body space.
struct Stride {
    float amount = 0.0f;  // 0..1
    Vec3 direction{0.0f, 0.0f, 1.0f};
    Vec3 swingAxis{-1.0f, 0.0f, 0.0f};  // turns a hanging limb towards `direction`
    float angle = 0.0f;                 // the left leg's swing, radians
    float phase = 0.0f;
};

// Input that is not finite is replaced here, so that it cannot spread through the matrices into
// every part. A direction too short to normalise leaves the default, straight ahead.
Stride StrideOf(const HumanoidInput& in) {
    Stride s;
    s.amount = std::clamp(in.speed, 0.0f, 1.0f);
    if (!std::isfinite(s.amount)) s.amount = 0.0f;
    Vec3 d{std::isfinite(in.right) ? in.right : 0.0f, 0.0f,
           std::isfinite(in.forward) ? in.forward : 0.0f};
    if (math::SqrMagnitude(d) > 1e-4f) s.direction = math::Normalized(d);
    // The direction is always level, so this cross product cannot vanish. Running forward gives
    // (-1, 0, 0), and a positive angle about it swings a hanging limb to the front.
    s.swingAxis = glm::normalize(glm::cross(s.direction, vec3::up));
    s.phase = std::isfinite(in.runPhase) ? in.runPhase : 0.0f;
    // At full speed the left leg is 34 degrees ahead at phase 0.25, upright at 0.5 and 34 degrees
    // behind at 0.75.
    s.angle = Radians(34.0f) * s.amount * std::sin(kTwoPi * s.phase);
    return s;
}

Mat4 Turn(float radians, const Vec3& axis) {
    return glm::rotate(Mat4{1.0f}, radians, axis);
}

}  // namespace

// The matrices apply from the last to the first: a point is taken relative to the hips, twisted,
// leaned, tipped into the run, put back and then shifted. The centre of the hips is therefore
// moved only by the shift. The result has no scale, which Build relies on when it reads a rotation
// from it.
Mat4 HumanoidRig::UpperBody(const HumanoidInput& in) {
    Stride s = StrideOf(in);
    float phase = std::isfinite(in.runPhase) ? in.runPhase : 0.0f;
    // The absolute value gives two bounces in a cycle, one for each leg's swing.
    float bob = 0.06f * s.amount * std::abs(std::sin(kTwoPi * phase));
    float breath = std::isfinite(in.breath) ? 0.012f * std::sin(in.breath * 2.2f) : 0.0f;
    float flinch = std::clamp(std::isfinite(in.flinch) ? in.flinch : 0.0f, 0.0f, 1.0f);
    float drop = (std::isfinite(in.drop) ? in.drop : 0.0f) + (in.seated ? kSeatedDrop : 0.0f);
    float lean = std::isfinite(in.lean) ? in.lean : 0.0f;
    float twist = std::isfinite(in.twist) ? in.twist : 0.0f;

    Vec3 pivot{0.0f, kHipHeight, 0.0f};
    // Leaning into the run tips the top towards the direction of travel.
    Vec3 leanAxis = glm::normalize(glm::cross(vec3::up, s.direction));
    Mat4 m = glm::translate(Mat4{1.0f}, Vec3(0.0f, bob + breath - drop, -0.08f * flinch));
    m = glm::translate(m, pivot);
    m = m * Turn(Radians(10.0f) * s.amount, leanAxis);
    // A positive angle tips the top forward, so a full flinch throws it back by 14 degrees.
    m = m * Turn(Radians(lean - 14.0f * flinch), vec3::right);
    m = m * Turn(Radians(twist), vec3::up);
    return glm::translate(m, -pivot);
}

std::vector<FigurePart> HumanoidRig::Build(const HumanoidInput& in) {
    using namespace shapes;
    Stride s = StrideOf(in);
    Mat4 upper = UpperBody(in);
    // Turns directions such as the hanging arm and the elbow's bend, which must not pick up the
    // matrix's translation.
    Quat upperTurn = glm::quat_cast(glm::mat3(upper));
    float flinch = std::clamp(std::isfinite(in.flinch) ? in.flinch : 0.0f, 0.0f, 1.0f);
    Color cloth = in.material;
    cloth.a = 1.0f;
    Color sleeve = Shade(cloth, 0.9f);
    Color trousers = Mix(Shade(cloth, 0.55f), kCloth, 0.45f);
    std::vector<FigurePart> parts;

    FigurePart torso;
    torso.id = FigurePartId::Torso;
    torso.radius = 0.22f;
    torso.frame = upper * Rigid(kTorsoCentre);
    torso.shapes.push_back(Solid(PrimitiveKind::Box, {0.0f, 0.05f, 0.0f},
                                 {0.66f, 0.5f, 2.0f * kTorsoHalfDepth}, cloth));
    torso.shapes.push_back(
        Solid(PrimitiveKind::Box, {0.0f, -0.23f, 0.0f}, {0.56f, 0.2f, 0.38f}, Shade(cloth, 0.8f)));
    torso.shapes.push_back(
        Solid(PrimitiveKind::Box, {0.0f, -0.3f, 0.0f}, {0.58f, 0.07f, 0.4f}, kDark));
    for (float side : {-1.0f, 1.0f})
        torso.shapes.push_back(
            Solid(PrimitiveKind::Sphere,
                  {side * kShoulderHalfWidth, kShoulderHeight - kTorsoCentre.y, 0.0f}, Vec3(0.3f),
                  Shade(cloth, 1.12f)));
    // The back node is set for a thicker stand-in body: the parts go onto this torso's back.
    Vec3 back = in.backNode;
    // A node at z = -0.4 is pulled in to -0.21, the back face of the chest box; one already nearer
    // keeps its depth.
    back.z = std::max(back.z, -kTorsoHalfDepth);
    // Node positions are in body space, but shapes are relative to the torso's frame, so its
    // centre is taken off. The head's attachments below are handled in the same way.
    Mat4 backAt = glm::translate(Mat4{1.0f}, back - kTorsoCentre);
    for (const DrawItem& part : in.backParts) {
        DrawItem item = part;
        item.model = backAt * part.model;
        torso.shapes.push_back(std::move(item));
    }
    parts.push_back(std::move(torso));

    FigurePart head;
    head.id = FigurePartId::Head;
    head.radius = kHeadSize * 0.5f;
    // The extra tilt is applied last, so the head nods back about its own centre on top of the
    // upper body's movement.
    head.frame = upper * Rigid(kHeadCentre) * Turn(Radians(-12.0f * flinch), vec3::right);
    head.shapes.push_back(Solid(PrimitiveKind::Sphere, vec3::zero, Vec3(kHeadSize), in.flesh));
    // A visor across the face: from above it shows where the figure looks.
    head.shapes.push_back(
        Solid(PrimitiveKind::Box, {0.0f, 0.02f, 0.27f}, {0.42f, 0.13f, 0.12f}, kDark));
    Mat4 headAt = glm::translate(Mat4{1.0f}, in.headNode - kHeadCentre);
    for (const DrawItem& part : in.headParts) {
        DrawItem item = part;
        item.model = headAt * part.model;
        head.shapes.push_back(std::move(item));
    }
    parts.push_back(std::move(head));

    for (bool rightSide : {false, true}) {
        float side = rightSide ? 1.0f : -1.0f;
        Vec3 shoulder = Apply(upper, Shoulder(rightSide));
        const std::optional<Vec3>& held = rightSide ? in.rightHand : in.leftHand;
        Vec3 hand;
        // A held position is used as it stands, without the upper body's matrix, so it has to
        // include that motion already. One that is not finite counts as a free hand.
        if (held && std::isfinite(held->x) && std::isfinite(held->y) && std::isfinite(held->z)) {
            hand = *held;
        } else if (in.seated) {
            hand = Apply(upper, {side * 0.26f, 1.12f, 0.45f});
        } else {
            // A free arm swings against the leg of its side.
            float swing = (rightSide ? 0.8f : -0.8f) * s.angle;
            // The zero w makes this a direction, which is turned but not shifted. It is about 0.66
            // long against an arm of 0.72, so a free arm keeps a slight bend.
            Vec3 hanging = Vec3(Turn(swing, s.swingAxis) * Vec4(side * 0.06f, -0.66f, 0.04f, 0.0f));
            hand = shoulder + upperTurn * hanging;
        }
        Vec3 bend = upperTurn * Vec3(side * 0.7f, -0.6f, -0.35f);
        // The elbow is pushed outwards, down and back. A hand 0.90 away is out of reach: the elbow
        // then lies 0.45 along the line, and both capsules are drawn longer to meet the hand.
        Vec3 elbow = Elbow(shoulder, hand, kUpperArm, kForearm, bend);
        parts.push_back(Limb(rightSide ? FigurePartId::RightUpperArm : FigurePartId::LeftUpperArm,
                             shoulder, elbow, 0.095f, sleeve));
        FigurePart fore = Limb(rightSide ? FigurePartId::RightForearm : FigurePartId::LeftForearm,
                               elbow, hand, 0.085f, sleeve);
        float foreLength = math::Magnitude(hand - elbow);
        // The forearm's frame sits at its middle with y towards the hand, so half the length up is
        // the hand itself.
        fore.shapes.push_back(
            Solid(PrimitiveKind::Sphere, {0.0f, foreLength * 0.5f, 0.0f}, Vec3(0.18f), in.flesh));
        parts.push_back(std::move(fore));
    }

    for (bool rightSide : {false, true}) {
        float side = rightSide ? 1.0f : -1.0f;
        Vec3 hip = Apply(upper, {side * kHipHalfWidth, kHipHeight, 0.0f});
        Vec3 reach;
        float knee = 0.0f;  // radians, the lower leg turned back from the thigh's line
        if (in.seated) {
            // Only the direction counts, since it is normalised below; with the knee at 0 the leg
            // is stretched to its full 0.80.
            reach = Vec3(side * 0.05f, -0.3f, 0.72f);
        } else {
            float swing = rightSide ? -s.angle : s.angle;
            reach = Vec3(Turn(swing, s.swingAxis) * Vec4(0.0f, -kLeg, 0.0f, 0.0f));
            // The swing's rate of change: forward while positive (the left leg leads the
            // phase, the right one follows half a cycle later).
            float forward = std::cos(kTwoPi * s.phase) * (rightSide ? -1.0f : 1.0f);
            // At full speed the knee bends by 8 + 62 = 70 degrees as the leg passes under the body
            // on its way forward, and by 8 while it moves back. Standing still leaves it straight.
            knee = s.amount *
                   Radians(kKneeStanceDegrees + kKneeSwingDegrees * std::max(forward, 0.0f));
        }
        // Bent, the leg is shorter along the same swing line: the foot lifts from the ground
        // and the knee comes forward.
        const float shin = kLeg - kThigh;
        // Law of cosines for the distance from hip to ankle. A bend of 70 degrees shortens the
        // 0.80 leg to about 0.66. The solver below gets this distance and finds the knee that
        // matches it.
        float reachLength =
            std::sqrt(kThigh * kThigh + shin * shin + 2.0f * kThigh * shin * std::cos(knee));
        Vec3 ankle = hip + math::Normalized(reach) * reachLength;
        Vec3 kneeAt = Elbow(hip, ankle, kThigh, shin, vec3::forward);
        // Built upwards so the leg's frame keeps the body's forward.
        parts.push_back(Limb(rightSide ? FigurePartId::RightThigh : FigurePartId::LeftThigh, kneeAt,
                             hip, 0.115f, trousers));
        FigurePart leg = Limb(rightSide ? FigurePartId::RightLeg : FigurePartId::LeftLeg, ankle,
                              kneeAt, 0.1f, trousers);
        // Placed from the middle of the lower leg: 0.19 down to the ankle, a little further to the
        // foot, and forward along z so that the toes point ahead.
        leg.shapes.push_back(Solid(PrimitiveKind::Box,
                                   {0.0f, -(kLeg - kThigh) * 0.5f - 0.02f, 0.07f},
                                   {0.17f, 0.1f, 0.32f}, kDark));
        parts.push_back(std::move(leg));
    }

    // Runs after all parts are built so that the attachments and the visor flash too. A full
    // flinch takes colours 60 percent of the way to white and keeps their alpha.
    if (flinch > 0.0f)
        for (FigurePart& part : parts)
            for (DrawItem& shape : part.shapes)
                shape.color = Mix(shape.color, Color::White(), 0.6f * flinch);
    return Place(std::move(parts), in.body);
}

}  // namespace quillet::render
