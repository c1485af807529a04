#include <gtest/gtest.h>

#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "game/presentation/FollowTargetForAudioListener.h"
#include "game/presentation/FollowTargetForCamera.h"

namespace quillet {
namespace {

TEST(Follow, TheCameraEasesTowardsItsTargetAndSnapsWhenClose) {
    Machine m;
    m.log().setSink({});
    auto& cam = m.CreateObject("Main Camera").AddComponent<FollowTargetForCamera>();
    auto& ear = m.CreateObject("Listener").AddComponent<FollowTargetForAudioListener>();
    cam.transform().setPosition({1, 2, 3});
    m.Step(0.1);
    EXPECT_EQ(cam.transform().position(), Vec3(1, 2, 3));  // no target: no move
    GameObject& hero = m.CreateObject("hero");
    hero.transform().setPosition({10, 0, 0});
    cam.target = Ref<GameObject>(hero);
    ear.target = Ref<GameObject>(hero);
    m.Step(0.1);
    Vec3 desired(10, 7.5f, 0);
    Vec3 expected = Vec3(1, 2, 3) + (desired - Vec3(1, 2, 3)) * 0.5f;  // factor 5 x 0.1
    EXPECT_NEAR(cam.transform().position().x, expected.x, 1e-4f);
    EXPECT_EQ(ear.transform().position(), Vec3(10, 0, 0));
    cam.transform().setPosition(desired + Vec3(0.005f, 0, 0));
    m.Step(0.1);
    EXPECT_EQ(cam.transform().position(), desired);  // within 0.01: exactly there
}

// The arena camera: looking down at 65 degrees, orthographic.
struct ArenaCamera {
    Machine m;
    GameObject& hero;
    Camera& camera;
    FollowTargetForCamera& follow;

    explicit ArenaCamera(float size)
        : hero(m.CreateObject("hero")),
          camera(m.CreateObject("Main Camera").AddComponent<Camera>()),
          follow(camera.gameObject().AddComponent<FollowTargetForCamera>()) {
        m.log().setSink({});
        camera.orthographic = true;
        camera.orthographicSize = size;
        camera.transform().setRotation(math::Euler(65, 0, 0));
        follow.offset = {0, 30, -12};
        follow.target = Ref<GameObject>(hero);
    }
    // Far enough to settle.
    void Settle() {
        for (int i = 0; i < 40; ++i) m.Step(0.1);
    }
    // The ground under a viewport point.
    Vec3 Ground(float vx, float vy) const {
        Ray r = camera.ViewportPointToRay({vx, vy});
        return r.origin + r.direction * (-r.origin.y / r.direction.y);
    }
};

TEST(Follow, ABoundedCameraKeepsTheGroundItShowsInsideTheBounds) {
    ArenaCamera a(7);
    a.follow.bounded = true;
    a.follow.boundsMin = {-34, -34};
    a.follow.boundsMax = {34, 34};
    // Hero in the middle, at each edge, in a corner: the view stays inside, and in the middle
    // it is where an unbounded camera would be.
    for (Vec3 at : {Vec3(0, 0, 0), Vec3(29, 0, 0), Vec3(-29, 0, 0), Vec3(0, 0, 29), Vec3(0, 0, -29),
                    Vec3(29, 0, -29)}) {
        a.hero.transform().setPosition(at);
        a.Settle();
        for (float vx : {0.0f, 1.0f})
            for (float vy : {0.0f, 1.0f}) {
                Vec3 g = a.Ground(vx, vy);
                EXPECT_GE(g.x, -34.01f) << at.x << "," << at.z;
                EXPECT_LE(g.x, 34.01f) << at.x << "," << at.z;
                EXPECT_GE(g.z, -34.01f) << at.x << "," << at.z;
                EXPECT_LE(g.z, 34.01f) << at.x << "," << at.z;
            }
        EXPECT_NEAR(math::Distance(a.follow.followPosition(), at + a.follow.offset), 0.0f, 0.02f);
    }
    a.hero.transform().setPosition({0, 0, 0});
    a.Settle();
    EXPECT_NEAR(math::Distance(a.camera.transform().position(), Vec3(0, 30, -12)), 0.0f, 0.02f);
    // Bounds narrower than the view: centred on them.
    a.follow.boundsMin = {-5, -34};
    a.follow.boundsMax = {5, 34};
    a.hero.transform().setPosition({20, 0, 0});
    a.Settle();
    EXPECT_NEAR(a.Ground(0, 0.5f).x + a.Ground(1, 0.5f).x, 0.0f, 0.05f);
}

TEST(Follow, TheRulesJudgeByTheViewTheyWereTunedForNotThePicture) {
    // The picture is drawn closer (size 7) and kept in bounds; the rules still see what the
    // size-12 camera standing over the hero would see.
    ArenaCamera a(7);
    a.follow.bounded = true;
    a.follow.boundsMin = {-34, -34};
    a.follow.boundsMax = {34, 34};
    a.follow.ruleOrthographicSize = 12;
    ArenaCamera reference(12);
    for (Vec3 hero : {Vec3(0, 0, 0), Vec3(28, 0, -27)}) {
        a.hero.transform().setPosition(hero);
        reference.hero.transform().setPosition(hero);
        a.Settle();
        reference.Settle();
        for (Vec3 d : {Vec3(0, 0, 0), Vec3(15, 0, 3), Vec3(-25, 1, 0), Vec3(3, 0, 14),
                       Vec3(0, 0, -30), Vec3(40, 0, 40)}) {
            Vec3 got = a.follow.RuleViewportPoint(a.camera, hero + d);
            Vec3 want = reference.camera.WorldToViewportPoint(hero + d);
            EXPECT_NEAR(got.x, want.x, 1e-3f) << d.x << "," << d.z;
            EXPECT_NEAR(got.y, want.y, 1e-3f) << d.x << "," << d.z;
            EXPECT_NEAR(got.z, want.z, 1e-2f);
        }
    }
    // Without a rule size, the rules see the picture.
    a.follow.ruleOrthographicSize = 0;
    a.follow.bounded = false;
    a.hero.transform().setPosition({0, 0, 0});
    a.Settle();
    Vec3 p(15, 0, 3);
    EXPECT_NEAR(a.follow.RuleViewportPoint(a.camera, p).x, a.camera.WorldToViewportPoint(p).x,
                1e-4f);
}

}  // namespace
}  // namespace quillet
