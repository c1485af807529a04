/*
 * Checks a camera's conversions between world, viewport and screen space against points worked out
 * by hand, then which camera a machine takes as its main one. The fixture builds a new machine and
 * one downward-looking camera for each test. The first test keeps changing that camera's
 * projection and the machine's screen size, so its closing checks rely on the orthographic size
 * left by the loop.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestSupport.h"
#include "engine/camera/Camera.h"

namespace quillet {
namespace {

// A camera 10 m above the origin looking straight down: its right is +x, its up +z, on the
// machine's 1280 × 720 screen.
struct Cameras : testing::Test {
    Machine m{test::FixtureConfig()};
    Camera* camera = nullptr;
    void SetUp() override {
        test::Quiet(m);
        GameObject& o = m.CreateObject("Main Camera");
        o.transform().SetPositionAndRotation({0, 10, 0}, math::Euler(90, 0, 0));
        camera = &o.AddComponent<Camera>();
    }
    // The tolerance applies to x and y, which may be pixels; z is never scaled to pixels, so it
    // keeps its own bound.
    static void Near(const Vec3& got, const Vec3& want, float tolerance = 1e-4f) {
        EXPECT_NEAR(got.x, want.x, tolerance);
        EXPECT_NEAR(got.y, want.y, tolerance);
        EXPECT_NEAR(got.z, want.z, 1e-3);
    }
};

TEST_F(Cameras, ViewportCoordinatesOfKnownPointsInBothProjections) {
    const float aspect = 1280.0f / 720.0f;
    // About 5.77 m: a point that far along +z sits on the top edge of the view, viewport y = 1.
    const float halfHeight = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);  // fov 60 at 10 m
    struct Case {
        bool ortho;
        Vec3 world, viewport;
    } cases[] = {
        {false, {0, 0, 0}, {0.5f, 0.5f, 10}},
        {false, {halfHeight * aspect, 0, 0}, {1, 0.5f, 10}},
        {false, {0, 0, halfHeight}, {0.5f, 1, 10}},
        {false, {0, 0, -halfHeight * 0.5f}, {0.5f, 0.25f, 10}},
        {false, {0, 5, halfHeight * 0.5f}, {0.5f, 1, 5}},  // nearer, so further out
        {false, {0, 20, 0}, {0.5f, 0.5f, -10}},            // behind the camera
        {true, {0, 0, 0}, {0.5f, 0.5f, 10}},
        {true, {16, 0, 0}, {1, 0.5f, 10}},  // size 9 × 16/9 across
        {true, {8, 3, 4.5f}, {0.75f, 0.75f, 7}},
        {true, {-8, 0, -9}, {0.25f, 0, 10}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.ortho ? "ortho " : "perspective ") + std::to_string(c.world.x) +
                     "," + std::to_string(c.world.y) + "," + std::to_string(c.world.z));
        camera->orthographic = c.ortho;
        // The size is half the visible height, so the view is 18 high and 32 across: x = 8 gives
        // 0.5 + 8/32 = 0.75.
        camera->orthographicSize = 9;
        Vec3 v = camera->WorldToViewportPoint(c.world);
        Near(v, c.viewport);
        Near(camera->WorldToScreenPoint(c.world),
             {c.viewport.x * 1280, c.viewport.y * 720, c.viewport.z}, 0.05f);
        // The viewport z carries the depth back into the world point. The point behind the camera,
        // at depth -10, is left out of the round trip.
        if (c.viewport.z > 0) Near(camera->ViewportToWorldPoint(v), c.world);
    }
    // The screen is the machine's.
    m.device().screenWidth = 720;
    m.device().screenHeight = 720;
    camera->orthographic = true;
    // A square screen has aspect 1, so size 9 now reaches 9 to the side instead of 16.
    Near(camera->WorldToViewportPoint({9, 0, 0}), {1, 0.5f, 10});
    // Pixel 540 of 720 is viewport x 0.75, a quarter of the 18-unit width right of centre: 4.5.
    Ray ray = camera->ScreenPointToRay({540, 360});
    EXPECT_NEAR(ray.origin.x, 4.5f, 1e-4);
    EXPECT_NEAR(ray.direction.y, -1.0f, 1e-5);
}

TEST_F(Cameras, TheMainCameraIsTheTaggedOneElseTheOneNamedMainCamera) {
    EXPECT_EQ(Camera::main(m), camera);
    GameObject& tagged = m.CreateObject("Follow Cam");
    tagged.setTag("MainCamera");
    auto& follow = tagged.AddComponent<Camera>();
    EXPECT_EQ(Camera::main(m), &follow);
    // A disabled camera loses its claim even with the tag, and the named one takes over; once that
    // one's object is inactive too, the result is null.
    follow.setEnabled(false);
    EXPECT_EQ(Camera::main(m), camera);
    camera->gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(m), nullptr);
}

}  // namespace
}  // namespace quillet
