/*
 * Checks how a character's health takes, reduces or refuses damage, heals and dies, and what a
 * death leaves in the score and the kill feed. All tests but the last run on one machine: the
 * fixture spawns a hero and a bot and steps past their spawn shield, then the test changes health
 * directly and reads HP, state, score and feed back on that same machine. Simulated time is
 * stepped where a shield must run out, the mech must drain or a fall must be noticed. The last
 * test needs two machines, since it is about which member may send a damage call to a character's
 * owner.
 */
#include <gtest/gtest.h>

#include "CharacterWorld.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/hud/KillFeed.h"
#include "game/match/HPExtensions.h"
#include "game/match/PlayerPropertyKeys.h"
#include "game/match/TimeController.h"
#include "game/presentation/FollowTargetForCamera.h"
#include "services/room/NetworkView.h"

namespace quillet {
namespace {

// One machine: its hero (id 0) and a bot (id 1), both past their spawn shield.
struct HealthTest : testing::Test {
    CharacterWorld w{{}};
    CharacterState* hero = nullptr;
    CharacterState* bot = nullptr;

    void SetUp() override {
        hero = w.Spawn(0, 0, {0, 0, 0});
        bot = w.Spawn(0, 1, {3, 0, 0});
        // A shielded character refuses attacks, so the clock has to pass the spawn shield first.
        // If the shield were still up, the fatal check below would fail SetUp and GoogleTest would
        // not run the test body at all.
        w.StepSeconds(1.2);
        ASSERT_FALSE(hero->characterHealth->isShielded);
    }
    RoomMember me() { return w.member(0); }
    // Reads HP through the member by character ID and not from the component, so a test that also
    // checks characterHealth->Hp() compares two ways of reading the same value.
    int Hp(CharacterState* c) { return HPExtensions::GetHP(me(), c->characterID); }
};

TEST_F(HealthTest, DamageRulesOnTheOwner) {
    // The camera looks straight down, and an orthographic size of 10 is half the height of the
    // view. A victim at the origin is in the middle of it, one at x = 60 far outside.
    auto& camera = w.machine(0).CreateObject("Main Camera");
    camera.setTag("MainCamera");
    camera.transform().SetPositionAndRotation({0, 20, 0}, math::Euler(90, 0, 0));
    camera.AddComponent<Camera>().orthographic = true;
    camera.GetComponent<Camera>()->orthographicSize = 10;

    struct Case {
        const char* what;
        // 0 is the hero itself and 1 is the bot of the same member. The hero's own default hit
        // costs nothing, but its own explosion and its bot's hit count in full.
        int attackerId;
        AttackMethod method;
        int damage;
        Vec3 victimAt;
        bool rotatingShield;
        int expectedHp;
    };
    // HP starts at 100 in each case. Off screen a tenth of the damage lands, truncated: 25 becomes
    // 2 and leaves 98, 9 becomes 0 and leaves 100. The rotating shield lets 8 of 10 through,
    // negative damage does not heal, and 1000 stops at 0 instead of going below it.
    const Case cases[] = {
        {"own hit", 0, AttackMethod::DEFAULT, 20, {0, 0, 0}, false, 100},
        {"own explosion", 0, AttackMethod::EXPLOSION, 20, {0, 0, 0}, false, 80},
        {"own bot's hit", 1, AttackMethod::DEFAULT, 20, {0, 0, 0}, false, 80},
        {"off screen, 25", 1, AttackMethod::DEFAULT, 25, {60, 0, 0}, false, 98},
        {"off screen, 9", 1, AttackMethod::DEFAULT, 9, {60, 0, 0}, false, 100},
        {"rotating shield", 1, AttackMethod::DEFAULT, 10, {0, 0, 0}, true, 92},
        {"negative damage", 1, AttackMethod::DEFAULT, -50, {0, 0, 0}, false, 100},
        {"overkill", 1, AttackMethod::DEFAULT, 1000, {0, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hero->characterMovement->Reset(c.victimAt);
        hero->characterInventory->checkRotateShield = c.rotatingShield;
        hero->characterHealth->ReceiveAttack(me(), c.attackerId, c.damage, c.method, vec3::zero);
        EXPECT_EQ(Hp(hero), c.expectedHp);
        EXPECT_EQ(hero->characterHealth->Hp(), c.expectedHp);
        // Refills the HP so that one case's damage does not carry over into the next.
        hero->characterHealth->Reset();
    }
}

TEST_F(HealthTest, OffScreenIsJudgedByTheRulesViewNotAClosePicture) {
    // The picture shows half as much as the rules' view: a victim out of the picture but inside
    // the rules' view takes the full hit; one outside both a tenth.
    auto& camera = w.machine(0).CreateObject("Main Camera");
    camera.setTag("MainCamera");
    camera.transform().SetPositionAndRotation({0, 20, 0}, math::Euler(90, 0, 0));
    camera.AddComponent<Camera>().orthographic = true;
    camera.GetComponent<Camera>()->orthographicSize = 5;
    camera.AddComponent<FollowTargetForCamera>().ruleOrthographicSize = 10;
    // Pairs of position and HP left after a hit of 25. The camera's up is +z, so z = 9 lies beyond
    // the picture's half height of 5 but within the rules' 10 and costs all 25; x = 40 is outside
    // both and costs 2.
    const std::pair<Vec3, int> cases[] = {{{16, 0, 0}, 75}, {{0, 0, 9}, 75}, {{40, 0, 0}, 98}};
    for (const auto& [at, hp] : cases) {
        // The sums 16, 9 and 40 differ, so the trace tells which position failed.
        SCOPED_TRACE(at.x + at.z);
        hero->characterMovement->Reset(at);
        hero->characterHealth->ReceiveAttack(me(), 1, 25, AttackMethod::DEFAULT, vec3::zero);
        EXPECT_EQ(Hp(hero), hp);
        hero->characterHealth->Reset();
    }
}

TEST_F(HealthTest, RefusedWhileShieldedOnTheMechOrDead) {
    auto* health = hero->characterHealth.get();
    health->TurnOnShieldSkill(2.0f);
    health->ReceiveAttack(me(), 1, 30, AttackMethod::DEFAULT, vec3::zero);
    EXPECT_EQ(Hp(hero), 100);
    w.StepSeconds(2.1);
    EXPECT_FALSE(health->isShielded);

    // On the mech a hit of 30 touches neither pool: the hero's own HP stays at 100 and the
    // additional HP at its full 1000.
    hero->ChangeState(CharacterStateType::ON_MECH);
    health->ReceiveAttack(me(), 1, 30, AttackMethod::DEFAULT, vec3::zero);
    EXPECT_EQ(Hp(hero), 100);
    EXPECT_EQ(health->AdditionalHp(), 1000);
}

TEST_F(HealthTest, AShieldSkillIsNotCutShortByAnEarlierOne) {
    auto* health = hero->characterHealth.get();
    // The first shield would end at 10 s. It is replaced at 5 s, so the check at 11 s fails if the
    // first timer still runs, and the one at 15.5 s fails if the second never ends.
    health->TurnOnShieldSkill(10.0f);
    w.StepSeconds(5);
    // What the shield item does when a shield is up.
    health->StopTurnOffShield();
    health->TurnOnShieldSkill(10.0f);
    w.StepSeconds(6);  // past the first shield's end
    EXPECT_TRUE(health->isShielded);
    w.StepSeconds(4.5);
    EXPECT_FALSE(health->isShielded);
}

TEST_F(HealthTest, KillOutsideTheFightShowsTheLineOnly) {
    // The phase has to change before the hit, because the kill is scored by the phase in which it
    // happens.
    w.SetPhase(TimerModeType::ENDING);
    bot->characterHealth->ReceiveAttack(me(), 0, 500, AttackMethod::DEFAULT, vec3::zero);
    EXPECT_EQ(bot->CurrentState(), CharacterStateType::DYING);
    ASSERT_EQ(w.Feed(0).lines.size(), 1u);
    EXPECT_EQ(w.Feed(0).lines[0].killerName, hero->characterName->NickName());
    EXPECT_EQ(w.Feed(0).lines[0].victimName, bot->characterName->NickName());
    EXPECT_TRUE(w.Feed(0).lines[0].killerIsMine);
    EXPECT_EQ(hero->characterScore->KillCount(), 0);
    EXPECT_EQ(hero->characterScore->Score(), 0);
    EXPECT_EQ(bot->characterScore->DieCount(), 0);
}

TEST_F(HealthTest, KillInTheFightCreditsTheKillerAndCountsTheDeath) {
    // Two hits of 60 add up to 120, so the second one kills and HP stops at 0.
    bot->characterHealth->ReceiveAttack(me(), 0, 60, AttackMethod::DEFAULT, vec3::zero);
    bot->characterHealth->ReceiveAttack(me(), 0, 60, AttackMethod::DEFAULT, vec3::zero);
    // A hit on the dying bot changes nothing and credits nothing twice.
    bot->characterHealth->ReceiveAttack(me(), 0, 60, AttackMethod::DEFAULT, vec3::zero);
    EXPECT_EQ(Hp(bot), 0);
    EXPECT_EQ(hero->characterScore->KillCount(), 1);
    // 100 for the kill, 10 for the kill experience.
    EXPECT_EQ(hero->characterScore->Score(), 110);
    EXPECT_EQ(hero->characterScore->BeadCount(), 15);
    EXPECT_EQ(bot->characterScore->DieCount(), 1);
    EXPECT_EQ(w.Feed(0).lines.size(), 1u);
    ASSERT_EQ(w.Feed(0).announcements.size(), 1u);
    EXPECT_EQ(w.Feed(0).announcements[0].name, bot->characterName->NickName());
    EXPECT_FALSE(w.Feed(0).announcements[0].isMine);
}

TEST_F(HealthTest, FallingKillsEvenOnTheMechAndCreditsNobody) {
    hero->ChangeState(CharacterStateType::ON_MECH);
    // No attack is called here. The hero is only put 20 below its spawn height, and the stepping
    // that follows has to notice the fall.
    hero->characterMovement->Reset({0, -20, 0});
    w.Step(2);
    EXPECT_EQ(Hp(hero), 0);
    EXPECT_EQ(hero->characterHealth->AdditionalHp(), 0);
    EXPECT_EQ(hero->CurrentState(), CharacterStateType::DYING);
    ASSERT_EQ(w.Feed(0).lines.size(), 1u);
    const KillFeedLine& line = w.Feed(0).lines[0];
    EXPECT_EQ(line.method, AttackMethod::FALL);
    // A fall has no attacker, so the line carries the victim's name on both sides, yet no kill is
    // credited.
    EXPECT_EQ(line.killerName, line.victimName);
    ASSERT_EQ(w.Feed(0).announcements.size(), 1u);
    EXPECT_TRUE(w.Feed(0).announcements[0].isMine);
    EXPECT_EQ(hero->characterScore->KillCount(), 0);
    EXPECT_EQ(hero->characterScore->Score(), 0);
    EXPECT_EQ(hero->characterScore->DieCount(), 1);
    // Still below the line for the rest of the death: no second death.
    w.StepSeconds(1);
    EXPECT_EQ(hero->characterScore->DieCount(), 1);
    EXPECT_EQ(w.Feed(0).lines.size(), 1u);
}

TEST_F(HealthTest, HealingRules) {
    auto* health = hero->characterHealth.get();
    health->ReceiveAttack(me(), 1, 50, AttackMethod::DEFAULT, vec3::zero);
    // The bonus is a percentage: a heal of 10 becomes 15, which takes HP from 50 to 65. A negative
    // heal is ignored, and a large one stops at the maximum of 100.
    health->bonusHeal = 50;
    health->ReceiveHeal(10);
    EXPECT_EQ(Hp(hero), 65);
    health->ReceiveHeal(-30);
    EXPECT_EQ(Hp(hero), 65);
    health->ReceiveHeal(1000);
    EXPECT_EQ(Hp(hero), 100);
    health->ReceiveAttack(me(), 1, 200, AttackMethod::DEFAULT, vec3::zero);
    health->ReceiveHeal(10);
    EXPECT_EQ(Hp(hero), 0);  // not ALIVE: dropped
}

TEST_F(HealthTest, TheMechDrainsOneStepASecondThenTheRiderIsOnFoot) {
    hero->ChangeState(CharacterStateType::ON_MECH);
    std::vector<int> seen = {hero->characterHealth->AdditionalHp()};
    w.StepSeconds(0.5);  // sample between the steps
    for (int s = 0; s < 15; ++s) {
        w.StepSeconds(1.0);
        seen.push_back(HPExtensions::GetAdditionalHP(me(), 0));
    }
    // Each step takes 67, which is 1000 / 15 rounded up. Fourteen steps leave 62, and the
    // fifteenth stops at 0 instead of -5, which also puts the rider back on foot.
    const std::vector<int> expected = {1000, 933, 866, 799, 732, 665, 598, 531,
                                       464,  397, 330, 263, 196, 129, 62,  0};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(hero->CurrentState(), CharacterStateType::ALIVE);
    EXPECT_FALSE(hero->characterHealth->isAdditionalHPAdded);
}

TEST(HealthCalls, OnlyTheOwnerMayClaimAFallAndOnlyAttackersOrTheMasterAHit) {
    // A second member, not the master, forges both.
    CharacterWorld two{{.machines = 2}};
    CharacterState* victim = two.Spawn(0, 0);
    two.StepSeconds(1.5);
    CharacterState* copy = two.CopyOn(1, *victim);
    ASSERT_NE(copy, nullptr);
    RoomMember victimOwner = two.MemberSeenBy(1, 0);
    // Machine 1 claims a fall for a character it does not own. The owner has to drop the call, or
    // the victim would die.
    copy->view()->Call(RemoteCallNames::ReduceHPByDeadZone, CallTarget::To(victimOwner), true);
    // Here machine 1 names the victim's owner as the attacker. Accepted, the 90 damage would leave
    // 10 HP.
    copy->view()->Call(RemoteCallNames::ReduceHP, CallTarget::To(victimOwner), victimOwner, 1, 90,
                       AttackMethod::DEFAULT, true);
    two.StepSeconds(0.5);
    EXPECT_EQ(victim->characterHealth->Hp(), 100);
    EXPECT_EQ(victim->CurrentState(), CharacterStateType::ALIVE);
    // The same member's honest hit lands.
    copy->characterHealth->ReceiveAttack(two.member(1), 0, 30, AttackMethod::DEFAULT, vec3::zero);
    two.StepSeconds(0.5);
    EXPECT_EQ(victim->characterHealth->Hp(), 70);
    // One hit plays the animation once on the owner and once on the copy, which also shows that
    // the forged calls triggered nothing.
    EXPECT_EQ(victim->characterAnimation->TriggerCount("Hit"), 1);
    EXPECT_EQ(copy->characterAnimation->TriggerCount("Hit"), 1);
}

}  // namespace
}  // namespace quillet
