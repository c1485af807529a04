/*
 * Runs the Animator inside a quiet Machine built from the fixture configuration and checks its
 * parameters and its place in the frame. Values are first written and read directly, then through
 * a controller loaded from content, which limits the names and kinds that are accepted. For the
 * frame order, a Driver component on the same object sets triggers in Update, answers the IK
 * callback and looks at the outcome in LateUpdate. It writes each call to a journal owned by the
 * test, so its pointers must be set before the first Step.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/animation/Animator.h"

namespace quillet {
namespace {

TEST(Animator, DampedFloatsSettleOnTheTargetWithoutOvershoot) {
    Machine m(test::FixtureConfig());
    test::Quiet(m);
    auto& animator = m.CreateObject("Hero").AddComponent<Animator>();
    const float dt = 1.0f / 60.0f;
    float previous = 0.0f, atDampTime = 0.0f;
    // Sixty frames make one second, ten times the damping time of 0.1 s. No controller is set
    // here, and the float is accepted without being declared.
    for (int frame = 1; frame <= 60; ++frame) {
        animator.SetFloat("Forward", 1.0f, 0.1f, dt);
        float v = animator.GetFloat("Forward");
        EXPECT_GE(v, previous);
        EXPECT_LE(v, 1.0f);
        previous = v;
        // Six frames of 1/60 s add up to the 0.1 s damping time.
        if (frame == 6) atDampTime = v;
    }
    EXPECT_GT(atDampTime, 0.3f);  // a damping time in, well on the way but not there
    EXPECT_LT(atDampTime, 0.8f);
    EXPECT_GT(previous, 0.999f);
    // Back down, and a zero damping time jumps.
    for (int frame = 0; frame < 60; ++frame) animator.SetFloat("Forward", -0.5f, 0.1f, dt);
    EXPECT_NEAR(animator.GetFloat("Forward"), -0.5f, 1e-3);
    animator.SetFloat("Forward", 0.25f, 0.0f, dt);
    // Exact equality is right here because a jump stores the target itself, while the damped value
    // above only comes near it.
    EXPECT_EQ(animator.GetFloat("Forward"), 0.25f);
}

TEST(Animator, AControllerFromContentDeclaresTheParametersAndRefusesOthers) {
    Machine m(test::FixtureConfig());
    test::Quiet(m);
    // The template names the controller, so Instantiate yields an animator whose parameters are
    // already declared, with no call to SetController.
    m.content().AddTemplate("Hero",
                            {{"components", {{{"type", "Animator"}, {"controller", "Hero"}}}}});
    GameObject* hero = m.Instantiate("Hero");
    ASSERT_NE(hero, nullptr);
    auto& animator = *hero->GetComponent<Animator>();
    ASSERT_NE(animator.controllerDesc(), nullptr);
    EXPECT_TRUE(animator.GetBool("OnGround"));  // defaults from the file
    EXPECT_EQ(animator.GetFloat("Speed"), 0.5f);
    animator.SetFloat("Sped", 1.0f);  // a typo
    animator.SetFloat("Sped", 2.0f);
    animator.SetBool("Forward", true);  // the wrong kind
    EXPECT_FALSE(animator.HasParameter("Sped"));
    EXPECT_EQ(animator.GetFloat("Forward"), 0.0f);
    // Two writes to the same unknown name leave a single log line, so a typo repeated every frame
    // doesn't flood the log.
    EXPECT_EQ(m.log().Count("has no float parameter \"Sped\""), 1u);
    EXPECT_TRUE(m.log().Contains("has no bool parameter \"Forward\""));

    EXPECT_FALSE(animator.SetController("Broken"));
    EXPECT_TRUE(m.log().Contains("animators/Broken.json: /parameters/0/type"));
    EXPECT_FALSE(animator.SetController("Missing"));
}

// Sets triggers in Update; looks at what the animation pass left in LateUpdate.
struct Driver : Component {
    Animator* animator = nullptr;
    std::vector<std::string>* journal = nullptr;
    bool resetFire = false;
    void Update() override {
        journal->push_back("Update");
        animator->SetTrigger("Fire");
        animator->SetTrigger("Hit");
        // Clearing the trigger in the same Update means the animation pass never sees it.
        if (resetFire) animator->ResetTrigger("Fire");
    }
    void OnAnimatorIK(int layer) override {
        journal->push_back("IK" + std::to_string(layer));
        animator->SetIKPosition(AvatarIKGoal::RightHand, {1, 2, 3});
        // The weight is deliberately above the range; the test reads it back as 1.
        animator->SetIKPositionWeight(AvatarIKGoal::RightHand, 2.0f);
    }
    void LateUpdate() override {
        journal->push_back("LateUpdate");
        EXPECT_FALSE(animator->GetTrigger("Fire"));
        EXPECT_FALSE(animator->GetTrigger("Hit"));
    }
};

TEST(Animator, ThePassConsumesTriggersThenRunsTheIKLayersBeforeLateUpdate) {
    Machine m(test::FixtureConfig());
    test::Quiet(m);
    GameObject& hero = m.CreateObject("Hero");
    auto& animator = hero.AddComponent<Animator>();
    ASSERT_TRUE(animator.SetController("Hero"));
    std::vector<std::string> journal;
    auto& driver = hero.AddComponent<Driver>();
    driver.animator = &animator;
    driver.journal = &journal;
    m.Step(1.0 / 60);
    // There is no IK1 entry: the callback comes only for layers 0 and 2.
    EXPECT_EQ(journal, (std::vector<std::string>{"Update", "IK0", "IK2", "LateUpdate"}));
    EXPECT_EQ(animator.consumedTriggers(), (std::vector<std::string>{"Fire", "Hit"}));
    EXPECT_EQ(animator.GetIKPosition(AvatarIKGoal::RightHand), Vec3(1, 2, 3));
    EXPECT_EQ(animator.GetIKPositionWeight(AvatarIKGoal::RightHand), 1.0f);

    driver.resetFire = true;
    m.Step(1.0 / 60);
    // The list describes the latest pass alone; otherwise Fire from the first step would still be
    // in it.
    EXPECT_EQ(animator.consumedTriggers(), std::vector<std::string>{"Hit"});

    // A disabled animator runs no pass and keeps its triggers.
    journal.clear();
    animator.setEnabled(false);
    animator.SetTrigger("Fire");
    // The driver has to be off too, or its Update would write to the journal and set Fire itself.
    driver.setEnabled(false);
    m.Step(1.0 / 60);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(animator.GetTrigger("Fire"));
}

}  // namespace
}  // namespace quillet
