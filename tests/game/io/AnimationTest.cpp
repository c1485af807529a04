/*
 * Checks how a character's animators follow its motion, its state, hits and weapon grips, both on
 * the machine that owns it and on the copy another member sees. The fixture spawns a hero on
 * member 0 and finds its copy on member 1. Tests then act on the hero, step both machines together
 * and compare the animator values of the two. What the copy shows must therefore have travelled
 * through the room or been derived from the motion it received.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "IoWorld.h"
#include "engine/Machine.h"
#include "engine/animation/Animator.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterMovement.h"
#include "game/match/HPExtensions.h"

namespace quillet {
namespace {

struct AnimationTest : testing::Test {
    IoWorld io{2, GameplayModeType::F4A_DEATHMATCH};
    CharacterState* hero = nullptr;
    CharacterState* copy = nullptr;

    void SetUp() override {
        hero = io.Spawn(0, 0);
        // Long enough for the copy to appear on the other member and for the spawn shield to run
        // out, which the hit test relies on.
        io.w.StepSeconds(1.2);
        copy = io.w.CopyOn(1, *hero);
        ASSERT_NE(copy, nullptr);
    }
    static CharacterAnimation& Anim(CharacterState* c) { return *c->characterAnimation; }
    static Animator& Body(CharacterState* c) { return *Anim(c).characterAnimator; }
    /// The owner carries its hero along a local direction at a fraction of its full speed.
    void Carry(const Vec3& localDirection, float fraction, double seconds) {
        float speed = hero->characterMovement->MoveSpeedMultiplier() * fraction;
        // The hero is taken out of the physics so that the positions set below are what moves it.
        hero->characterMovement->SetPhysicsApplied(false, true);
        // The frame count is cut to a whole number. Each frame moves the hero by speed times frame
        // time, so the average speed is the wanted fraction whatever the frame rate.
        for (int i = 0; i < static_cast<int>(seconds / io.w.world().frameTime()); ++i) {
            // The direction is local and turned by the hero's rotation, so forward means where the
            // hero faces.
            Vec3 step = hero->transform().rotation() * localDirection *
                        (speed * static_cast<float>(io.w.world().frameTime()));
            hero->transform().setPosition(hero->transform().position() + step);
            io.w.Step();
        }
    }
};

TEST_F(AnimationTest, LocomotionFollowsTheActualMotionOnEveryMember) {
    Carry(vec3::forward, 0.5f, 1.5);
    for (CharacterState* c : {hero, copy}) {
        SCOPED_TRACE(c == hero ? "owner" : "copy");
        // The animator values are damped and approach their target gradually, which is why the
        // carry lasts 1.5 seconds and the comparison is loose.
        EXPECT_NEAR(Body(c).GetFloat("Forward"), 0.5f, 0.08f);
        EXPECT_NEAR(Body(c).GetFloat("Right"), 0.0f, 0.02f);
        EXPECT_NEAR(Body(c).GetFloat("Speed"), 0.5f, 0.08f);
    }

    // A sideways drift of half a percent is no movement at all; the damped values settle to 0.
    Carry(vec3::right, 0.005f, 1.5);
    // Right has to be zero itself, since so small a drift is cut off, whereas Forward fades from
    // 0.5 and needs a tolerance.
    EXPECT_FLOAT_EQ(Body(hero).GetFloat("Right"), 0.0f);
    EXPECT_NEAR(Body(hero).GetFloat("Forward"), 0.0f, 1e-3f);

    // Faster than full speed is clamped.
    Carry(-vec3::right, 3.0f, 1.0);
    // Three times full speed to the left would give -3 without the clamp.
    EXPECT_NEAR(Body(hero).GetFloat("Right"), -1.0f, 0.02f);
}

TEST_F(AnimationTest, AFrameWithoutTimeLeavesTheValuesAlone) {
    Carry(vec3::forward, 0.5f, 1.0);
    float forward = Body(hero).GetFloat("Forward");
    // The hero jumps three units in a frame that lasts no time, so a speed worked out as distance
    // over time would divide by zero.
    hero->transform().setPosition(hero->transform().position() + Vec3(0, 0, 3));
    // The machine is stepped directly because the world's Step uses its own frame time.
    io.machine(0).Step(0.0);
    EXPECT_TRUE(std::isfinite(Body(hero).GetFloat("Forward")));
    EXPECT_FLOAT_EQ(Body(hero).GetFloat("Forward"), forward);
    // The next normal frame must cope with the jump as well and still give a finite speed.
    io.w.Step();
    EXPECT_TRUE(std::isfinite(Body(hero).GetFloat("Speed")));
}

TEST_F(AnimationTest, TheMechHasItsOwnAnimatorAndTheRiderSitsStill) {
    // Running at full speed first leaves Forward and Speed above zero, so the exact zeros below
    // show that mounting resets them.
    Carry(vec3::forward, 1.0f, 0.5);
    hero->ChangeState(CharacterStateType::ON_MECH);
    io.w.Step(5);
    for (CharacterState* c : {hero, copy}) {
        SCOPED_TRACE(c == hero ? "owner" : "copy");
        CharacterAnimation& a = Anim(c);
        ASSERT_TRUE(a.mechAnimator);
        EXPECT_TRUE(a.mechMode);
        EXPECT_EQ(a.animatorToUse.get(), a.mechAnimator.get());
        EXPECT_TRUE(a.mechAnimator->enabled());
        // Five frames have passed in the mech state, yet the trigger was set once: it belongs to
        // the change of state and not to each frame.
        EXPECT_EQ(a.TriggerCount("Swap_Ranged"), 1);
        EXPECT_EQ(Body(c).GetFloat("Forward"), 0.0f);
        EXPECT_EQ(Body(c).GetFloat("Speed"), 0.0f);
        EXPECT_TRUE(Body(c).GetBool("OnGround"));
    }
    // While riding, shots go to the mech's animator.
    Anim(hero).SetTrigger("Fire");
    EXPECT_TRUE(Anim(hero).mechAnimator->GetTrigger("Fire"));
    EXPECT_FALSE(Body(hero).GetTrigger("Fire"));

    // Leaving the mech must undo the switch on both members; otherwise later triggers would still
    // go to the mech's animator.
    hero->ChangeState(CharacterStateType::ALIVE);
    io.w.Step(5);
    for (CharacterState* c : {hero, copy}) {
        CharacterAnimation& a = Anim(c);
        EXPECT_FALSE(a.mechMode);
        EXPECT_EQ(a.animatorToUse.get(), a.characterAnimator.get());
        EXPECT_FALSE(a.mechAnimator->enabled());
    }
}

TEST_F(AnimationTest, AHitReachesTheAnimatorOfEveryMember) {
    RoomMember me = io.w.member(0);
    // The attack is received on the owner alone, so the copy can learn of it only through the
    // room.
    hero->characterHealth->ReceiveAttack(me, 3, 10, AttackMethod::DEFAULT, vec3::zero);
    bool ownerHit = false, copyHit = false;
    // Owner and copy may consume the trigger in different frames, so each sighting is remembered
    // until both have been seen.
    io.w.StepUntil(
        [&] {
            auto has = [](Animator& a) {
                const auto& t = a.consumedTriggers();
                return std::find(t.begin(), t.end(), "Hit") != t.end();
            };
            ownerHit = ownerHit || has(Body(hero));
            copyHit = copyHit || has(Body(copy));
            return ownerHit && copyHit;
        },
        2.0);
    EXPECT_TRUE(ownerHit);
    EXPECT_TRUE(copyHit);
}

TEST_F(AnimationTest, DyingDropsTheRagdollBackwardsAndStopsTheAnimator) {
    // A one-bone rag doll under the model of both copies.
    auto addBone = [](CharacterState* c) {
        GameObject& bone = c->machine().CreateObject("Hips");
        bone.transform().SetParent(c->characterAnimation->characterTransform.get(), false);
        bone.transform().setLocalPosition({0, 1, 0});
        auto& body = bone.AddComponent<Rigidbody>();
        body.setKinematic(true);
        // Without gravity, the bone's velocity after the drop comes from the push alone.
        body.setUseGravity(false);
        bone.AddComponent<SphereCollider>().radius = 0.2f;
        bone.setLayer(2);
        // Puts the new bone into its resting state with its collider off, which is checked before
        // the hero dies.
        c->characterAnimation->SetRagdollMode(false);
        return &bone;
    };
    GameObject* bones[] = {addBone(hero), addBone(copy)};
    // With the hero turned away from the default direction, a push along a fixed world axis would
    // not pass for one along the hero's back.
    hero->transform().setRotation(math::Euler(0, 90, 0));  // facing +x
    io.w.Step(3);
    for (GameObject* bone : bones) EXPECT_FALSE(bone->GetComponent<SphereCollider>()->enabled());

    hero->ChangeState(CharacterStateType::DYING);
    // A single step has to be enough for the copy as well as for the owner.
    io.w.Step();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "owner" : "copy");
        CharacterState* c = i == 0 ? hero : copy;
        auto* body = bones[i]->GetComponent<Rigidbody>();
        EXPECT_FALSE(body->isKinematic());
        EXPECT_TRUE(bones[i]->GetComponent<SphereCollider>()->enabled());
        Vec3 backwards = -c->transform().forward();
        // The dot product keeps only the part of the velocity that points backwards, so a push in
        // another direction would fall short of 7.5.
        EXPECT_NEAR(glm::dot(body->velocity(), backwards), 7.5f, 0.5f);
        EXPECT_FALSE(Body(c).enabled());
        // The character's own body and capsule are not part of the rag doll.
        EXPECT_TRUE(c->GetComponent<Rigidbody>() != body);
    }
    // The test does not revive the hero itself: the match has to bring it back, and that return
    // must undo the rag doll.
    EXPECT_TRUE(
        io.w.StepUntil([&] { return hero->CurrentState() == CharacterStateType::ALIVE; }, 10));
    // Gives the copy time to follow the owner's return.
    io.w.Step(3);
    for (int i = 0; i < 2; ++i) {
        CharacterState* c = i == 0 ? hero : copy;
        EXPECT_TRUE(bones[i]->GetComponent<Rigidbody>()->isKinematic());
        EXPECT_FALSE(bones[i]->GetComponent<SphereCollider>()->enabled());
        EXPECT_TRUE(Body(c).enabled());
    }
}

TEST_F(AnimationTest, HandsFollowTheGripsOfAnIKWeaponOnly) {
    GameObject& right = io.machine(0).CreateObject("Right Grip");
    GameObject& left = io.machine(0).CreateObject("Left Grip");
    // The right grip is rotated so that a hand left at the identity rotation would be noticed.
    right.transform().SetPositionAndRotation({0.3f, 1.2f, 0.6f}, math::Euler(0, 30, 0));
    left.transform().setPosition({-0.1f, 1.1f, 0.9f});
    Animator& a = Body(hero);

    Anim(hero).SetHandIKTarget(true, &right, &left);
    io.w.Step();
    EXPECT_EQ(a.GetIKPositionWeight(AvatarIKGoal::RightHand), 1.0f);
    EXPECT_EQ(a.GetIKRotationWeight(AvatarIKGoal::LeftHand), 1.0f);
    EXPECT_LT(
        math::Distance(a.GetIKPosition(AvatarIKGoal::RightHand), right.transform().position()),
        1e-4f);
    EXPECT_LT(math::Distance(a.GetIKPosition(AvatarIKGoal::LeftHand), left.transform().position()),
              1e-4f);
    // A quaternion and its negative describe the same rotation, so the absolute dot product is 1
    // when the two match.
    EXPECT_NEAR(
        std::abs(glm::dot(a.GetIKRotation(AvatarIKGoal::RightHand), right.transform().rotation())),
        1.0f, 1e-4f);

    // A one-handed grip: the other hand is released.
    Anim(hero).SetHandIKTarget(true, &right, nullptr);
    io.w.Step();
    EXPECT_EQ(a.GetIKPositionWeight(AvatarIKGoal::RightHand), 1.0f);
    EXPECT_EQ(a.GetIKPositionWeight(AvatarIKGoal::LeftHand), 0.0f);

    Anim(hero).SetHandIKTarget(false, nullptr, nullptr);
    io.w.Step();
    EXPECT_FALSE(Anim(hero).IsIKActive());
    EXPECT_EQ(Anim(hero).IKRightHandTarget(), &right);  // kept for the next IK weapon
    // Both weights must be back at zero, or the hands would stay pinned to the grips of a weapon
    // no longer held.
    for (AvatarIKGoal g : {AvatarIKGoal::RightHand, AvatarIKGoal::LeftHand}) {
        EXPECT_EQ(a.GetIKPositionWeight(g), 0.0f);
        EXPECT_EQ(a.GetIKRotationWeight(g), 0.0f);
    }
}

}  // namespace
}  // namespace quillet
