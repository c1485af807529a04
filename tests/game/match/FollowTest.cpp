#include <gtest/gtest.h>

#include "engine/Machine.h"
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

}  // namespace
}  // namespace quillet
