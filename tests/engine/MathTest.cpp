#include "engine/Math.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

void ExpectVec(const Vec3& a, const Vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Math, EulerTurnsAxesAsTheConventionSays) {
    struct Case {
        Vec3 euler, input, expected;
    };
    const Case cases[] = {
        {{-90, 0, 0}, vec3::forward, vec3::up},     // pitch up brings +Z to +Y
        {{0, 90, 0}, vec3::forward, vec3::right},   // yaw right brings +Z to +X
        {{0, 0, 90}, vec3::right, vec3::up},        // roll brings +X to +Y
        {{90, 90, 0}, vec3::forward, vec3::down},   // X applies before Y: +Z → -Y, Y leaves it
        {{0, 90, 90}, vec3::right, vec3::up},       // Z before Y: +X → +Y, then Y leaves it
        {{90, 0, 90}, vec3::right, vec3::forward},  // Z: +X → +Y, then X: +Y → +Z
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectVec(math::Euler(c.euler) * c.input, c.expected);
    }
}

TEST(Math, EulerAnglesRoundTrip) {
    const Vec3 cases[] = {{10, 20, 30}, {350, 45, 5}, {0, 270, 0}, {80, 200, 100}};
    for (const auto& e : cases) {
        Quat q = math::Euler(e);
        Quat back = math::Euler(math::EulerAngles(q));
        EXPECT_LT(math::Angle(q, back), 0.01f) << e.x << "," << e.y << "," << e.z;
    }
    ExpectVec(math::EulerAngles(math::Euler(10, 20, 30)), {10, 20, 30}, 1e-3f);
}

TEST(Math, LookRotation) {
    Quat q = math::LookRotation(vec3::right);
    EXPECT_NEAR(math::Angle(q, math::Euler(0, 90, 0)), 0.0f, 1e-3f);
    ExpectVec(q * vec3::forward, vec3::right);
    ExpectVec(q * vec3::up, vec3::up);
    // Straight down still gives a usable rotation whose forward points down.
    ExpectVec(math::LookRotation(vec3::down) * vec3::forward, vec3::down);
    EXPECT_EQ(math::LookRotation(vec3::zero), kIdentity);
}

TEST(Math, SlerpAngleAndVectorHelpers) {
    Quat mid = math::Slerp(kIdentity, math::Euler(0, 90, 0), 0.5f);
    EXPECT_NEAR(math::Angle(mid, math::Euler(0, 45, 0)), 0.0f, 1e-3f);
    EXPECT_NEAR(
        math::Angle(math::Slerp(kIdentity, math::Euler(0, 90, 0), 2.0f), math::Euler(0, 90, 0)),
        0.0f, 1e-3f);  // t is clamped
    EXPECT_NEAR(math::Angle(kIdentity, math::Euler(0, 90, 0)), 90.0f, 1e-3f);
    EXPECT_NEAR(math::Angle(vec3::forward, vec3::right), 90.0f, 1e-4f);
    EXPECT_EQ(math::Angle(vec3::zero, vec3::right), 0.0f);
    EXPECT_NEAR(math::SignedAngle(vec3::forward, vec3::right, vec3::up), 90.0f, 1e-4f);
    ExpectVec(math::ClampMagnitude({3, 4, 0}, 2.5f), {1.5f, 2.0f, 0});
    ExpectVec(math::ClampMagnitude({0.3f, 0.4f, 0}, 2.5f), {0.3f, 0.4f, 0});
    ExpectVec(math::ProjectOnPlane({1, 2, 3}, vec3::up), {1, 0, 3});
    ExpectVec(math::ProjectOnPlane({1, 2, 3}, vec3::zero), {1, 2, 3});
    ExpectVec(math::MoveTowards({0, 0, 0}, {10, 0, 0}, 3.0f), {3, 0, 0});
    ExpectVec(math::Normalized(vec3::zero), vec3::zero);
}

}  // namespace
}  // namespace quillet
