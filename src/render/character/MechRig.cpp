/*
 * Poses the mech from one frame's input, with no state between calls. Hull gives the matrix for
 * bob, recoil and rocking; Build hangs the shell and both hips on it, so the legs start from
 * wherever the hull has moved. The shapes of a part are given relative to its frame, and Place
 * moves the finished parts from mech space into the world. Unlike the humanoid's, each leg is one
 * straight piece without a knee.
 */
#include "render/character/MechRig.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "render/character/FigureShapes.h"

namespace quillet::render {
namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr Color kJoint{0.18f, 0.19f, 0.21f, 1.0f};

float Finite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

// The rocking is applied before the shift and turns about the mech's origin at the feet, so higher
// points sway further. At full speed it reaches 0.04 radians, about 0.06 sideways at the hull's
// centre 1.45 up. The bob peaks twice in a cycle, the rocking once to each side.
Mat4 MechRig::Hull(const MechInput& in) {
    float amount = std::clamp(Finite(in.speed), 0.0f, 1.0f);
    float phase = Finite(in.walkPhase);
    float bob = 0.09f * amount * std::abs(std::sin(kTwoPi * phase));
    float kick = std::clamp(Finite(in.kick), 0.0f, 1.0f);
    Mat4 m = glm::translate(Mat4{1.0f}, Vec3(0.0f, bob, -0.06f * kick));
    // Heavy steps rock the hull from side to side.
    return glm::rotate(m, 0.04f * amount * std::sin(kTwoPi * phase), vec3::forward);
}

std::vector<FigurePart> MechRig::Build(const MechInput& in) {
    using namespace shapes;
    Mat4 hull = Hull(in);
    Color body = in.hull;
    body.a = 1.0f;
    Color accent = in.accent;
    accent.a = 1.0f;
    std::vector<FigurePart> parts;

    // Gives the box the panel surface; parts made with Solid directly stay plain.
    auto plate = [&](const Vec3& centre, const Vec3& size, const Color& c) {
        DrawItem d = Solid(PrimitiveKind::Box, centre, size, c);
        d.material = in.panel;
        return d;
    };
    auto glowing = [&](PrimitiveKind kind, const Vec3& centre, const Vec3& size, Color c) {
        DrawItem d = Solid(kind, centre, size, c);
        d.emissive = true;
        d.castsShadow = false;
        return d;
    };
    // Wrapping keeps the float small enough for a smooth blink. 1000 seconds are exactly 1500
    // blinks, so the lights do not jump at the wrap.
    float time = std::isfinite(in.time) ? std::fmod(in.time, 1000.0f) : 0.0f;

    FigurePart shell;
    shell.id = FigurePartId::MechHull;
    shell.radius = 0.45f;
    // Shape positions below are relative to this centre: the top of the main box is at 0.45, which
    // is 1.90 above the feet.
    shell.frame = hull * Rigid({0.0f, 1.45f, 0.0f});
    shell.shapes.push_back(plate(vec3::zero, {1.5f, 0.9f, 1.25f}, body));
    // A front plate, a back pack and a lid over the seat: the hull reads as bolted plates.
    shell.shapes.push_back(plate({0.0f, -0.05f, 0.6f}, {1.1f, 0.6f, 0.14f}, Shade(body, 1.12f)));
    shell.shapes.push_back(plate({0.0f, 0.05f, -0.68f}, {1.0f, 0.62f, 0.22f}, Shade(body, 0.78f)));
    // Slightly larger than the main box, 1.54 by 1.29 against 1.5 by 1.25, so the stripe shows all
    // the way round instead of being hidden inside.
    shell.shapes.push_back(
        Solid(PrimitiveKind::Box, {0.0f, 0.3f, 0.0f}, {1.54f, 0.14f, 1.29f}, accent));
    shell.shapes.push_back(
        Solid(PrimitiveKind::Box, {0.0f, -0.55f, 0.0f}, {1.0f, 0.3f, 0.8f}, kJoint));
    // The shoulder pods under the guns, vents on the flanks, an antenna at the back.
    for (float side : {-1.0f, 1.0f}) {
        shell.shapes.push_back(
            plate({side * 0.92f, 0.32f, -0.05f}, {0.42f, 0.42f, 0.6f}, Shade(body, 0.8f)));
        // Three slots 0.12 apart, centred just outside the flank at 0.75 so that they stand out
        // from it.
        for (int i = 0; i < 3; ++i)
            shell.shapes.push_back(Solid(
                PrimitiveKind::Box, {side * 0.76f, -0.02f - 0.12f * static_cast<float>(i), 0.1f},
                {0.03f, 0.05f, 0.55f}, kJoint));
    }
    shell.shapes.push_back(
        Solid(PrimitiveKind::Box, {0.52f, 0.75f, -0.6f}, {0.04f, 0.6f, 0.04f}, kJoint));
    // The sensor eye, and running lights at the corners that blink in turn.
    shell.shapes.push_back(glowing(PrimitiveKind::Box, {0.0f, 0.05f, 0.68f}, {0.6f, 0.16f, 0.06f},
                                   {1.0f, 0.35f, 0.2f, 1.0f}));
    // The antenna ends at 0.75 + 0.3 = 1.05, so this light sits on its tip.
    shell.shapes.push_back(glowing(PrimitiveKind::Sphere, {0.52f, 1.07f, -0.6f}, Vec3(0.08f),
                                   {1.0f, 0.3f, 0.25f, 1.0f}));
    // Hatches on the deck around the seat, and the running lights at its corners, where a
    // camera above sees them.
    for (float side : {-1.0f, 1.0f})
        shell.shapes.push_back(
            plate({side * 0.48f, 0.47f, -0.3f}, {0.4f, 0.05f, 0.5f}, Shade(body, 1.18f)));
    shell.shapes.push_back(plate({0.0f, 0.47f, 0.42f}, {0.9f, 0.05f, 0.28f}, Shade(body, 0.9f)));
    // Bars at x = -0.2, 0 and 0.2, raised just above the top of the front hatch at 0.495.
    for (int i = 0; i < 3; ++i)
        shell.shapes.push_back(Solid(PrimitiveKind::Box,
                                     {-0.2f + 0.2f * static_cast<float>(i), 0.5f, 0.42f},
                                     {0.08f, 0.02f, 0.2f}, kJoint));
    const Vec3 corners[] = {{-0.64f, 0.47f, 0.55f},
                            {0.64f, 0.47f, 0.55f},
                            {-0.64f, 0.47f, -0.55f},
                            {0.64f, 0.47f, -0.55f}};
    for (int i = 0; i < 4; ++i) {
        // One blink takes two thirds of a second, and each light runs a quarter of it ahead of the
        // one before. At time 0 the beats are 0, 0.25, 0.5 and 0.75, so the first two are lit. The
        // first two corners are the front ones and get the paler colour.
        float beat = std::fmod(time * 1.5f + 0.25f * static_cast<float>(i), 1.0f);
        bool on = beat < 0.5f;
        Color c = i < 2 ? Color{1.0f, 0.95f, 0.75f, 1.0f} : Color{1.0f, 0.55f, 0.1f, 1.0f};
        // An unlit lamp is dimmed, not removed, so the number of shapes stays the same.
        if (!on) c = Shade(c, 0.6f);
        shell.shapes.push_back(glowing(PrimitiveKind::Box, corners[i], {0.14f, 0.05f, 0.1f}, c));
    }
    parts.push_back(std::move(shell));

    float amount = std::clamp(Finite(in.speed), 0.0f, 1.0f);
    Vec3 d{Finite(in.right), 0.0f, Finite(in.forward)};
    // A direction too short to normalise falls back to forward. Being level, it always has a cross
    // product with up.
    Vec3 direction = math::SqrMagnitude(d) > 1e-4f ? math::Normalized(d) : vec3::forward;
    Vec3 axis = glm::normalize(glm::cross(direction, vec3::up));
    // Up to 0.4 radians, about 23 degrees, at full speed; the right leg takes the opposite sign.
    float swing = 0.4f * amount * std::sin(kTwoPi * Finite(in.walkPhase));
    for (bool rightSide : {false, true}) {
        float side = rightSide ? 1.0f : -1.0f;
        Vec3 hip = Vec3(hull * Vec4(side * 0.55f, kHipHeight, 0.0f, 1.0f));
        float a = rightSide ? -swing : swing;
        // The swing uses the mech's own axes, so the hull's rocking moves the hip but does not
        // tilt the leg.
        Vec3 reach = Vec3(glm::rotate(Mat4{1.0f}, a, axis) * Vec4(0.0f, -kLeg, 0.0f, 0.0f));
        Vec3 ankle = hip + reach;
        // Built from the ankle up, so that y points to the hip and z stays roughly forward for the
        // foot, knee guard and piston.
        FigurePart leg = Limb(rightSide ? FigurePartId::MechRightLeg : FigurePartId::MechLeftLeg,
                              ankle, hip, 0.22f, Shade(body, 0.85f));
        // Half the leg below its middle is the ankle, and the hip ball below uses the same
        // distance upwards. Hip height and leg length are both 0.95, so at rest the ankle is at
        // ground level.
        leg.shapes.push_back(Solid(PrimitiveKind::Box, {0.0f, -kLeg * 0.5f - 0.02f, 0.1f},
                                   {0.5f, 0.2f, 0.8f}, kJoint));
        leg.shapes.push_back(
            Solid(PrimitiveKind::Sphere, {0.0f, kLeg * 0.5f, 0.0f}, Vec3(0.42f), kJoint));
        // A knee guard in front and a piston down the back of the leg.
        leg.shapes.push_back(plate({0.0f, 0.02f, 0.2f}, {0.32f, 0.36f, 0.1f}, Shade(body, 1.1f)));
        leg.shapes.push_back(
            Solid(PrimitiveKind::Box, {0.0f, 0.02f, 0.26f}, {0.2f, 0.05f, 0.02f}, accent));
        leg.shapes.push_back(Solid(PrimitiveKind::Capsule, {0.0f, -0.05f, -0.2f},
                                   {0.08f, 0.3f, 0.08f}, Shade(body, 1.4f)));
        parts.push_back(std::move(leg));
    }
    return Place(std::move(parts), in.mech);
}

}  // namespace quillet::render
