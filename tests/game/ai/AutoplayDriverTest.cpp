/*
 * Drives a hero through AutoplayDriver in a BotWorld and judges it by what the hero does and by
 * the state of the machine's Input. The tests spawn characters, wait until they are alive, attach
 * the driver and step the world. Input is the shared state between driver and hero: the driver
 * sets axes and the fire button, and the hero's own CharacterControl turns them into movement.
 */
#include <gtest/gtest.h>

#include "BotWorld.h"
#include "engine/Input.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "engine/physics/SphereCollider.h"
#include "game/ai/AutoplayDriver.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterControl.h"
#include "game/io/Bead.h"
#include "game/io/SkillSetOffer.h"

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
    // A second Attach on the same machine must return the driver that is already there.
    EXPECT_EQ(&AutoplayDriver::Attach(w.machine()), &driver);

    Input& input = w.machine().input();
    bool fired = false;
    auto distance = [&] {
        return math::Distance(hero->transform().position(), enemy->transform().position());
    };
    // The hero starts about 18.4 units away (4 across, 18 along). The fire button is latched,
    // since it may be up again on the frame the distance drops below 8.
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
    // Height is removed so that the angle compares headings only.
    Vec3 toEnemy = enemy->transform().position() - hero->transform().position();
    toEnemy.y = 0;
    EXPECT_LT(math::Angle(hero->transform().forward(), toEnemy), 10.0f);
}

TEST(Autoplay, OnlyTheHerosOwnControlMovesIt) {
    BotWorld w;
    CharacterState* hero = w.Spawn(0, {0, 0, 0});
    CharacterState* enemy = w.SpawnStill(1, {0, 0, -18});
    ASSERT_TRUE(w.UntilAlive({hero, enemy}));
    // With its control off the hero must stay put although the sticks move, which shows that the
    // driver does not move it directly.
    hero->GetComponent<CharacterControl>()->setEnabled(false);
    AutoplayDriver::Attach(w.machine());
    Vec3 start = hero->transform().position();
    Input& input = w.machine().input();
    bool steered = false;
    // The predicate is false on purpose: the world runs the full three seconds while the stick is
    // sampled.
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
    // No step lies between switching off and these checks, so the release has to happen within
    // setEnabled itself.
    EXPECT_EQ(input.GetAxis(Input::kVertical), 0.0f);
    EXPECT_FALSE(input.GetButton(Input::kFire));
}

// The bead lies at z 8 and the enemy at z -26, on opposite sides of the hero, so the sign of its z
// tells which one it went for.
TEST(Autoplay, InTheIoModeANearBeadComesBeforeAFarEnemy) {
    for (auto mode : {GameplayModeType::F4A_IO, GameplayModeType::F4A_DEATHMATCH}) {
        bool io = mode == GameplayModeType::F4A_IO;
        SCOPED_TRACE(io ? "io" : "deathmatch");
        BotWorld w(mode);
        CharacterState* hero = w.Spawn(0, {0, 0, 0});
        CharacterState* enemy = w.SpawnStill(1, {0, 0, -26});
        GameObject& bead = w.machine().CreateObject("Bead");
        bead.transform().setPosition({0, 0, 8});
        bead.AddComponent<Bead>();
        auto& trigger = bead.AddComponent<SphereCollider>();
        trigger.isTrigger = true;
        trigger.center = {0, 0.5f, 0};
        trigger.radius = 0.6f;
        // The bead may be destroyed when it is picked up, so it is watched through a Ref that can
        // be tested, not through the plain reference.
        Ref<GameObject> beadRef(bead);
        ASSERT_TRUE(w.UntilAlive({hero, enemy}));
        AutoplayDriver::Attach(w.machine());
        auto beadGone = [&] { return !beadRef || !beadRef->activeInHierarchy(); };
        bool picked = w.StepUntil(beadGone, 4);
        float z = hero->transform().position().z;
        if (io) {
            // Walked to the bead and picked it up, before turning to the far enemy.
            EXPECT_TRUE(picked);
            // The trigger's near edge is at z 7.4 (8 less its radius of 0.6), and the hero's own
            // body may touch it a little earlier, hence 6.5.
            EXPECT_GT(z, 6.5f);
        } else {
            EXPECT_FALSE(picked);
            EXPECT_LT(z, -5.0f);
        }
    }
}

TEST(Autoplay, PicksOneOfTheOfferedSkills) {
    BotWorld w(GameplayModeType::F4A_IO);
    CharacterState* hero = w.Spawn(0, {0, 0, 0});
    ASSERT_TRUE(w.UntilAlive({hero}));
    auto& offer = w.machine().CreateObject("Skill Set").AddComponent<SkillSetOffer>();
    AutoplayDriver::Attach(w.machine());
    offer.SetSkillSet({"Stat_Exp_Bonus", "Effect_Double_Shot"},
                      *hero->GetComponent<CharacterBeadBasket>());
    w.StepSeconds(0.1);
    // An empty offer with one history entry means that exactly one of the two skills was taken.
    EXPECT_TRUE(offer.offer.empty());
    EXPECT_EQ(offer.history.size(), 1u);
}

}  // namespace
}  // namespace quillet
