/*
 * Projects the same world points twice, through the view-projection matrix used for drawing and
 * through the camera's own viewport function, and expects the same place on screen. The camera is
 * pitched, turned and rolled, in both projection modes, so that a swapped axis or wrong sign
 * cannot cancel out.
 */
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "render/CameraView.h"

namespace quillet::render {
namespace {

// What the GL picture shows must be where the game's own projection says (aiming, the floating
// HUD and touch all use the latter).
TEST(CameraView, DrawsWhereTheCameraProjects) {
    MachineConfig config;
    config.device.screenWidth = 1280;
    config.device.screenHeight = 720;
    Machine m(std::move(config));
    GameObject& o = m.CreateObject("Main Camera");
    o.transform().setPosition({3, 30, -12});
    o.transform().setRotation(math::Euler(65, 20, 5));
    Camera& camera = o.AddComponent<Camera>();
    camera.orthographicSize = 12;
    for (bool orthographic : {true, false}) {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        camera.orthographic = orthographic;
        // The aspect has to match the screen size configured above.
        CameraView view = CameraView::Of(camera, 1280.0f / 720.0f);
        for (Vec3 p : {Vec3(0, 0, 0), Vec3(8, 1, 5), Vec3(-10, 0, -3), Vec3(2, 4, 12)}) {
            Vec3 expected = camera.WorldToViewportPoint(p);
            ASSERT_GT(expected.z, camera.nearClipPlane);
            Vec4 clip = view.viewProjection() * Vec4(p, 1.0f);
            Vec3 ndc = Vec3(clip) / clip.w;
            // Clip coordinates run from -1 to 1 and viewport ones from 0 to 1, so the centre, 0,
            // becomes 0.5.
            EXPECT_NEAR(ndc.x * 0.5f + 0.5f, expected.x, 1e-4f);
            EXPECT_NEAR(ndc.y * 0.5f + 0.5f, expected.y, 1e-4f);
            EXPECT_GT(ndc.z, -1.0f);
            EXPECT_LT(ndc.z, 1.0f);
        }
    }
}

}  // namespace
}  // namespace quillet::render
