/*
 * Checks how input, pushes, the mech and respawns move a character's physics body. The fixture
 * spawns a hero and waits until it stands on the ground, because control works only there. The
 * hero is driven through the machine's input and the world's steps, while a bot with its AI and
 * agent switched off is driven by direct calls to the movement. Results are read from the
 * rigidbody, so they show what the physics step made of the velocity and rotation that were set.
 */
#include <gtest/gtest.h>

#include "CharacterWorld.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterMovement.h"
#include "services/room/NetworkTransform.h"

namespace quillet {
namespace {

// Turns the forward axis and measures it in the ground plane: +z gives 0 and +x gives 90 degrees,
// with results from -180 to 180.
float Yaw(const Quat& q) {
    Vec3 f = q * vec3::forward;
    return glm::degrees(std::atan2(f.x, f.z));
}

struct MovementTest : testing::Test {
    CharacterWorld w{{}};
    CharacterState* hero = nullptr;
    Input& input() { return w.machine(0).input(); }

    void SetUp() override {
        hero = w.Spawn(0, 0, {0, 0, 0});
        w.StepSeconds(0.2);
        ASSERT_TRUE(hero->characterMovement->IsOnGround());
    }
    void TearDown() override { input().Clear(); }
    Rigidbody& body(CharacterState* c) { return *c->characterMovement->rigidbodyToUse; }
    // A bot standing still, its agent off, for driving the movement by hand.
    CharacterState* StillBot(int id, const Vec3& at) {
        CharacterState* bot = w.Spawn(0, id, at);
        // Without its AI the bot would take its agent back as soon as it stands.
        bot->characterAI->setEnabled(false);
        bot->characterAI->StopNav();
        w.StepSeconds(0.2);
        return bot;
    }
};

TEST_F(MovementTest, TheJoysticksRunAndTurnTheHero) {
    EXPECT_NEAR(Yaw(body(hero).rotation()), 45.0f, 0.01f);
    input().SetAxis(Input::kVertical, 1);
    // The fixed step is 0.02 s, so the turn covers 5 x 0.02 = 0.1 of the way to yaw 0, and 45
    // loses 4.5 degrees.
    w.Step();  // one fixed step
    // Towards the movement at 5 x step: 45 degrees become 40.5.
    EXPECT_NEAR(Yaw(body(hero).rotation()), 40.5f, 0.05f);
    w.StepSeconds(1);
    // Set each step, then the floor's friction takes a little.
    EXPECT_NEAR(body(hero).velocity().z, 6.0f, 0.15f);
    EXPECT_NEAR(body(hero).velocity().x, 0.0f, 0.01f);
    EXPECT_NEAR(hero->transform().position().z, 6.0f, 0.3f);
    EXPECT_NEAR(hero->characterMovement->transformSynchronizer->reportedVelocity().y, 0.0f, 1e-6);

    // Aiming to the right: it faces the aim at 10 x step while still running forward.
    float before = Yaw(body(hero).rotation());
    input().SetAxis(Input::kAimHorizontal, 1);
    w.Step();
    // Aiming covers 10 x 0.02 = 0.2 of the remaining angle per step, so from about 0 the hero
    // turns to about 18 degrees.
    EXPECT_NEAR(Yaw(body(hero).rotation()), before + (90.0f - before) * 0.2f, 0.05f);
    w.StepSeconds(1);
    EXPECT_NEAR(Yaw(body(hero).rotation()), 90.0f, 0.05f);
    EXPECT_NEAR(body(hero).velocity().z, 6.0f, 0.15f);
}

TEST_F(MovementTest, TurningSnapsWithinADegreeAndInterpolatesBeyond) {
    CharacterState* bot = StillBot(1, {5, 0, 0});
    struct Case {
        float startYaw;
        bool aim;
        float expectedYaw;
    };
    // Target: +z (yaw 0).
    for (Case c : {Case{0.9f, false, 0.0f}, Case{30.0f, false, 27.0f}, Case{30.0f, true, 24.0f}}) {
        body(bot).setRotation(math::AngleAxis(c.startYaw, vec3::up));
        Vec3 dir = vec3::forward;
        // One call is one turn. From 30 degrees a movement direction takes off a tenth and gives
        // 27, an aim direction a fifth and gives 24, while 0.9 is within a degree and goes
        // straight to 0.
        bot->characterMovement->MoveAndRotateByControl(c.aim ? vec3::zero : dir,
                                                       c.aim ? dir : vec3::zero);
        EXPECT_NEAR(Yaw(body(bot).rotation()), c.expectedYaw, 0.05f) << c.startYaw;
    }
}

TEST_F(MovementTest, NoAirControlAndOnePushUntilLanding) {
    CharacterState* bot = StillBot(1, {5, 0, 0});
    CharacterMovement& move = *bot->characterMovement;
    // The push takes the body off the ground at once, before any step, so the second push is
    // refused and the velocity of the first stays.
    EXPECT_TRUE(move.TryGetForce(bot->transform().position(), {0, 4, 3}));
    EXPECT_FALSE(move.IsOnGround());
    EXPECT_FALSE(move.TryGetForce(bot->transform().position(), {0, 9, 0}));
    EXPECT_NEAR(body(bot).velocity().z, 3.0f, 1e-4);
    w.Step();
    // In the air the sideways control is ignored and the push's 3 along z carries on. The same
    // call after landing gives the full 6.
    move.MoveAndRotateByControl({1, 0, 0}, vec3::zero);
    EXPECT_NEAR(body(bot).velocity().x, 0.0f, 1e-4);
    EXPECT_NEAR(body(bot).velocity().z, 3.0f, 0.05f);
    EXPECT_TRUE(w.StepUntil([&] { return move.IsOnGround(); }, 3));
    move.MoveAndRotateByControl({1, 0, 0}, vec3::zero);
    EXPECT_NEAR(body(bot).velocity().x, 6.0f, 1e-4);

    // Only the owner pushes, and not a body without physics (a dying one).
    move.SetPhysicsApplied(false, true);
    EXPECT_TRUE(body(bot).isKinematic());
    EXPECT_FALSE(move.TryGetForce(bot->transform().position(), {0, 4, 0}));
}

TEST_F(MovementTest, TheMechGrowsTheCapsuleAndRespawnPlacesAndFaces) {
    auto& capsule = *hero->characterMovement->colliderToUse;
    hero->ChangeState(CharacterStateType::ON_MECH);
    EXPECT_FLOAT_EQ(capsule.radius, 1.2f);
    EXPECT_FLOAT_EQ(capsule.height, 2.6f);
    // The center is half the height of 2.6, so the larger capsule still stands on the character's
    // origin.
    EXPECT_EQ(capsule.center, Vec3(0, 1.3f, 0));
    EXPECT_FLOAT_EQ(hero->characterMovement->navAgentToUse->radius, 1.2f);
    hero->characterHealth->ReceiveAttackByDeadzone();  // off the mech by dying
    EXPECT_FLOAT_EQ(capsule.radius, 0.75f);
    EXPECT_FLOAT_EQ(capsule.height, 2.0f);
    EXPECT_FALSE(capsule.enabled());
    EXPECT_TRUE(body(hero).isKinematic());

    hero->characterMovement->Reset({4, 1, -2});
    EXPECT_EQ(hero->transform().position(), Vec3(4, 1, -2));
    EXPECT_NEAR(Yaw(hero->transform().rotation()), 45.0f, 0.01f);
    EXPECT_EQ(body(hero).velocity(), vec3::zero);
}

TEST_F(MovementTest, ACameraLookingStraightDownSteersByItsUp) {
    GameObject& cam = w.machine(0).CreateObject("Main Camera");
    cam.setTag("MainCamera");
    // Looking straight down, the camera's forward has no horizontal part to steer by. With a yaw
    // of 90 its up points along +x, so pushing the stick forward has to run the hero that way.
    cam.transform().SetPositionAndRotation({0, 20, 0}, math::Euler(90, 90, 0));
    cam.AddComponent<Camera>();
    input().SetAxis(Input::kVertical, 1);
    w.StepSeconds(0.5);
    Vec3 v = body(hero).velocity();
    EXPECT_NEAR(v.x, 6.0f, 0.15f);
    EXPECT_NEAR(v.z, 0.0f, 0.01f);
}

TEST_F(MovementTest, FireIsPressedOnlyWhileAlive) {
    input().SetButton(Input::kFire, true);
    w.Step(5);
    // One call for each of the five steps while the button is held. After the death it is still
    // held, and the count must not move.
    EXPECT_EQ(hero->characterInventory->useWeaponCalls, 5);
    hero->characterHealth->ReceiveAttackByDeadzone();
    w.Step(5);
    EXPECT_EQ(hero->characterInventory->useWeaponCalls, 5);
}

}  // namespace
}  // namespace quillet
