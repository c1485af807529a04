#include <gtest/gtest.h>

#include "BotWorld.h"
#include "engine/Input.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "game/ai/AutoplayDriver.h"
#include "game/character/CharacterControl.h"

namespace quillet {
namespace {

// A camera turned a quarter round and tilted down: the sticks are not the world's axes.
void AddTurnedCamera(Machine& m) {
    GameObject& cam = m.CreateObject("Main Camera");
    cam.transform().setPosition({-10, 15, -5});
    cam.transform().setEulerAngles({60, 90, 0});
    cam.AddComponent<Camera>();
}

TEST(Autoplay, WalksTheHeroToItsEnemyAimsAndFiresThroughTheInput) {
    BotWorld w;
    AddTurnedCamera(w.machine());
    CharacterState* hero = w.Spawn(0, {0, 0, 0});
    CharacterState* enemy = w.SpawnStill(1, {4, 0, -18});
    ASSERT_TRUE(w.UntilAlive({hero, enemy}));
    AutoplayDriver& driver = AutoplayDriver::Attach(w.machine());
    EXPECT_EQ(&AutoplayDriver::Attach(w.machine()), &driver);

    Input& input = w.machine().input();
    bool fired = false;
    auto distance = [&] {
        return math::Distance(hero->transform().position(), enemy->transform().position());
    };
    w.StepUntil(
        [&] {
            fired |= input.GetButton(Input::kFire);
            return fired && distance() < 8.0f;
        },
        10);
    EXPECT_EQ(driver.hero(), hero);
    EXPECT_EQ(driver.target(), enemy);
    EXPECT_TRUE(fired);
    w.StepSeconds(2);
    // It keeps the ranged weapon's distance and faces the enemy.
    EXPECT_NEAR(distance(), 7.0f, 1.0f);
    Vec3 toEnemy = enemy->transform().position() - hero->transform().position();
    toEnemy.y = 0;
    EXPECT_LT(math::Angle(hero->transform().forward(), toEnemy), 10.0f);
}

TEST(Autoplay, OnlyTheHerosOwnControlMovesIt) {
    BotWorld w;
    CharacterState* hero = w.Spawn(0, {0, 0, 0});
    CharacterState* enemy = w.SpawnStill(1, {0, 0, -18});
    ASSERT_TRUE(w.UntilAlive({hero, enemy}));
    hero->GetComponent<CharacterControl>()->setEnabled(false);
    AutoplayDriver::Attach(w.machine());
    Vec3 start = hero->transform().position();
    Input& input = w.machine().input();
    bool steered = false;
    w.StepUntil(
        [&] {
            steered |= std::abs(input.GetAxis(Input::kVertical)) > 0.5f;
            return false;
        },
        3);
    EXPECT_TRUE(steered);
    EXPECT_LT(math::Distance(hero->transform().position(), start), 0.2f);

    // Switched off, it lets go of the sticks and the button.
    AutoplayDriver::Attach(w.machine()).setEnabled(false);
    EXPECT_EQ(input.GetAxis(Input::kVertical), 0.0f);
    EXPECT_FALSE(input.GetButton(Input::kFire));
}

}  // namespace
}  // namespace quillet
