#include <gtest/gtest.h>

#include <cmath>

#include "render/input/VirtualJoystick.h"

namespace quillet::render {
namespace {

TEST(VirtualJoystickTest, OffsetFromWhereThePointerWentDownGivesTheAxes) {
    // Radius 100, dead zone 0.1; the stick goes down at (300, 400). Screen y points down.
    struct Case {
        Vec2 to;
        Vec2 axes;
        Vec2 knob;
    };
    const float mid = (0.5f - 0.1f) / 0.9f;  // half way out, after the dead zone is cut away
    const Case cases[] = {
        {{300, 400}, {0, 0}, {300, 400}},         // no offset
        {{305, 400}, {0, 0}, {305, 400}},         // inside the dead zone
        {{350, 400}, {mid, 0}, {350, 400}},       // half way right
        {{300, 350}, {0, mid}, {300, 350}},       // half way up (y flips)
        {{400, 400}, {1, 0}, {400, 400}},         // on the rim
        {{300, 700}, {0, -1}, {300, 500}},        // far below: clamped to the rim
        {{600, 800}, {0.6f, -0.8f}, {360, 480}},  // far off at an angle: direction kept
        {{310.5f, 400}, {(0.105f - 0.1f) / 0.9f, 0}, {310.5f, 400}},  // just past the dead zone
    };
    for (const Case& c : cases) {
        VirtualJoystick stick(100.0f, 0.1f);
        ASSERT_TRUE(stick.Down(7, {300, 400}));
        ASSERT_TRUE(stick.Move(7, c.to));
        SCOPED_TRACE(testing::Message() << "to " << c.to.x << "," << c.to.y);
        EXPECT_NEAR(stick.axes().x, c.axes.x, 1e-5f);
        EXPECT_NEAR(stick.axes().y, c.axes.y, 1e-5f);
        EXPECT_NEAR(stick.knob().x, c.knob.x, 1e-3f);
        EXPECT_NEAR(stick.knob().y, c.knob.y, 1e-3f);
        EXPECT_LE(std::hypot(stick.axes().x, stick.axes().y), 1.0f + 1e-6f);
    }
}

TEST(VirtualJoystickTest, OnlyItsOwnPointerMovesOrReleasesIt) {
    VirtualJoystick stick(50.0f, 0.0f);
    EXPECT_FALSE(stick.held());
    EXPECT_EQ(stick.axes(), Vec2(0.0f));

    ASSERT_TRUE(stick.Down(1, {100, 100}));
    EXPECT_FALSE(stick.Down(2, {500, 100}));  // a second finger does not take it over
    EXPECT_EQ(stick.centre(), Vec2(100, 100));
    EXPECT_FALSE(stick.Move(2, {150, 100}));
    EXPECT_EQ(stick.axes(), Vec2(0.0f));
    EXPECT_FALSE(stick.Up(2));
    EXPECT_TRUE(stick.held());

    EXPECT_TRUE(stick.Move(1, {150, 100}));
    EXPECT_NEAR(stick.axes().x, 1.0f, 1e-6f);
    EXPECT_TRUE(stick.Up(1));
    EXPECT_FALSE(stick.held());
    EXPECT_EQ(stick.axes(), Vec2(0.0f));  // let go: back to rest, not stuck at the last value

    // The next press starts afresh where it lands.
    ASSERT_TRUE(stick.Down(2, {40, 60}));
    EXPECT_EQ(stick.centre(), Vec2(40, 60));
    EXPECT_EQ(stick.axes(), Vec2(0.0f));
}

TEST(VirtualJoystickTest, RadialDeadZoneKeepsDirectionAndReachesFullDeflection) {
    struct Case {
        Vec2 in;
        float deadZone;
        Vec2 out;
    };
    const Case cases[] = {
        {{0.1f, 0.1f}, 0.2f, {0, 0}},                // length 0.14: inside
        {{0.2f, 0.0f}, 0.2f, {0, 0}},                // on the edge: still nothing
        {{0.6f, 0.0f}, 0.2f, {0.5f, 0}},             // (0.6 - 0.2) / 0.8
        {{0.0f, -1.0f}, 0.2f, {0, -1}},              // full
        {{0.8f, 0.8f}, 0.2f, {0.70711f, 0.70711f}},  // a corner of a square pad: length 1 at most
        {{0.3f, 0.4f}, 0.0f, {0.3f, 0.4f}},          // no dead zone: unchanged
    };
    for (const Case& c : cases) {
        Vec2 out = ApplyRadialDeadZone(c.in, c.deadZone);
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << " dz " << c.deadZone);
        EXPECT_NEAR(out.x, c.out.x, 1e-4f);
        EXPECT_NEAR(out.y, c.out.y, 1e-4f);
    }
}

}  // namespace
}  // namespace quillet::render
