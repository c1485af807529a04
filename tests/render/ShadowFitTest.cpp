#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "render/ShadowFit.h"

namespace quillet::render {
namespace {

// Everything the camera sees of the arena must fall inside the shadow map, and so must whatever
// stands between those points and the light: otherwise shadows are cut off at the screen's edge.
TEST(ShadowFit, CoversWhatTheCameraSeesAndWhatShadesIt) {
    Machine m;
    GameObject& o = m.CreateObject("Main Camera");
    Camera& camera = o.AddComponent<Camera>();
    camera.orthographic = true;
    camera.orthographicSize = 12;
    o.transform().setRotation(math::Euler(65, 0, 0));
    Bounds arena;
    arena.Add({-31, -1, -31});
    arena.Add({31, 5, 31});
    const Vec3 light = math::Normalized(Vec3(0.35f, -0.85f, 0.4f));

    for (Vec3 hero : {Vec3(0, 0, 0), Vec3(-20, 0, 15), Vec3(25, 0, -25)}) {
        SCOPED_TRACE(hero.x);
        o.transform().setPosition(hero + Vec3(0, 30, -12));
        CameraView view = CameraView::Of(camera, camera.aspect());
        Mat4 shadow = FitShadow(view, light, arena, 1024);
        for (float x : {0.0f, 0.5f, 1.0f})
            for (float y : {0.0f, 0.5f, 1.0f}) {
                Ray ray = camera.ViewportPointToRay({x, y});
                Vec3 ground = ray.origin + ray.direction * (-ray.origin.y / ray.direction.y);
                if (glm::any(glm::greaterThan(glm::abs(Vec2(ground.x, ground.z)), Vec2(31))))
                    continue;  // off the arena: nothing there to shade
                for (float height : {0.0f, 2.5f, 5.0f}) {
                    Vec3 caster = ground - light * (height / -light.y);
                    Vec4 clip = shadow * Vec4(caster, 1.0f);
                    Vec3 ndc = Vec3(clip) / clip.w;
                    EXPECT_LE(glm::abs(ndc.x), 1.0f) << x << "," << y << " h " << height;
                    EXPECT_LE(glm::abs(ndc.y), 1.0f) << x << "," << y << " h " << height;
                    EXPECT_LE(glm::abs(ndc.z), 1.0f) << x << "," << y << " h " << height;
                }
            }
    }
}

}  // namespace
}  // namespace quillet::render
