/*
 * Runs characters through death, respawn, the mech and a late join in simulated time, and checks
 * what the owner and the remote copies show. Most tests spawn on machine 0, step 1.5 s, act on the
 * owner's character, then step on and read the result. Time passes only while the world is
 * stepped, so a state read straight after a hit is the work of the hit itself. Later waits are
 * chosen to end inside a known state of the chain that the first test measures.
 */
#include <gtest/gtest.h>

#include "CharacterWorld.h"
#include "engine/Machine.h"
#include "engine/VibrationDevice.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterName.h"
#include "game/match/PickNickNameManager.h"
#include "game/match/StateExtensions.h"

namespace quillet {
namespace {

using S = CharacterStateType;

// Steps until the character's state differs from `from`; the time it took.
double TimeToLeave(CharacterWorld& w, CharacterState& c, S from, double maxSeconds = 10) {
    double start = w.world().now();
    // A timeout records a failure but does not stop the caller, which still gets the elapsed time.
    EXPECT_TRUE(w.StepUntil([&] { return c.CurrentState() != from; }, maxSeconds));
    return w.world().now() - start;
}

TEST(CharacterStateMachine, DeathToAliveTakesFiveAndAHalfSecondsThenTheShieldHolds) {
    CharacterWorld w{{}};
    CharacterState* hero = w.Spawn(0, 0);
    CharacterState* bot = w.Spawn(0, 1);
    w.StepSeconds(1.5);
    // The first two arguments name the attacker by member and character id: here the hero (0) hits
    // the bot (1), next the bot hits the hero. 100 damage takes all 100 Hp.
    bot->characterHealth->ReceiveAttack(w.member(0), 0, 100, AttackMethod::DEFAULT, vec3::zero);
    EXPECT_EQ(VibrationDevice::Of(w.machine(0)).count(), 0);  // only the hero's death
    hero->characterHealth->ReceiveAttack(w.member(0), 1, 100, AttackMethod::EXPLOSION, vec3::zero);
    // No step comes between the hit and this check, so the owner must enter DYING within
    // ReceiveAttack.
    ASSERT_EQ(hero->CurrentState(), S::DYING);
    EXPECT_EQ(VibrationDevice::Of(w.machine(0)).count(), 1);
    EXPECT_TRUE(hero->characterAnimation->ragdollMode);
    EXPECT_FALSE(hero->heldWeaponNode->activeSelf());
    const std::pair<S, double> chain[] = {
        {S::DYING, 3.0}, {S::DEAD, 1.5}, {S::RESPAWNING, 0.5}, {S::RESPAWNED, 0.5}};
    double total = 0;
    for (auto [state, delay] : chain) {
        SCOPED_TRACE(std::string(CharacterStateName(state)));
        ASSERT_EQ(hero->CurrentState(), state);
        // Each measurement starts in the frame that ended the one before, so the four add up
        // without gaps: 3.0 + 1.5 + 0.5 + 0.5 = 5.5. At 0.02 s a frame, the 0.03 tolerance is one
        // and a half frames.
        double took = TimeToLeave(w, *hero, state);
        EXPECT_NEAR(took, delay, 0.03);
        total += took;
        if (state == S::DEAD) {
            for (auto* r : hero->gameObject().GetComponentsInChildren<MeshRenderer>(true))
                EXPECT_FALSE(r->enabled());
        }
    }
    EXPECT_NEAR(total, 5.5, 0.05);
    EXPECT_EQ(hero->CurrentState(), S::ALIVE);
    EXPECT_FALSE(hero->characterAnimation->ragdollMode);
    EXPECT_TRUE(hero->heldWeaponNode->activeSelf());
    for (auto* r : hero->gameObject().GetComponentsInChildren<MeshRenderer>(true))
        EXPECT_TRUE(r->enabled());
    // The spawn shield: a hit at once does nothing, one after a second lands.
    hero->characterHealth->Reset();
    hero->characterHealth->ReceiveAttack(w.member(0), 1, 30, AttackMethod::DEFAULT, vec3::zero);
    EXPECT_EQ(hero->characterHealth->Hp(), 100);
    w.StepSeconds(1.1);
    hero->characterHealth->ReceiveAttack(w.member(0), 1, 30, AttackMethod::DEFAULT, vec3::zero);
    EXPECT_EQ(hero->characterHealth->Hp(), 70);
}

TEST(CharacterStateMachine, TheOpenPauseMenuHoldsTheOwnersTransitions) {
    CharacterWorld w{{}};
    CharacterState* hero = w.Spawn(0, 0);
    CharacterState* bot = w.Spawn(0, 2);
    w.StepSeconds(1.5);
    // The menu's layer is always there in a match; only while it shows does it hold the owner.
    GameObject& menu = w.machine(0).CreateObject(CharacterState::kPauseMenuCanvas);
    menu.AddComponent<ui::Canvas>();
    // Machine 0 owns both characters, so its one menu holds both. Attacker id 5 was never spawned,
    // and the hit must still land.
    for (CharacterState* c : {hero, bot})
        c->characterHealth->ReceiveAttack(w.member(0), 5, 500, AttackMethod::EXPLOSION, vec3::zero);
    // Longer than the whole 5.5 s chain: without the hold both would be ALIVE again by now.
    w.StepSeconds(8);
    EXPECT_EQ(hero->CurrentState(), S::DYING);
    EXPECT_EQ(bot->CurrentState(), S::DYING);
    menu.GetComponent<ui::Canvas>()->setEnabled(false);
    double took = TimeToLeave(w, *hero, S::DYING, 2);
    // Tells a held transition from a restarted one, as a fresh DYING wait would take 3 s.
    EXPECT_LE(took, 1.05);
    // Both were hit in the same frame, so the bot must leave DYING no later than the hero.
    EXPECT_EQ(bot->CurrentState(), S::DEAD);
}

TEST(CharacterStateMachine, AnEarlierLifesAliveEntryWritesNothingAndRunsNothing) {
    CharacterWorld w{{}};
    // Must come before Spawn, so that the new character 3 of member 0 finds this entry when it is
    // created.
    StateExtensions::SetState(w.member(0), 3, S::ALIVE);
    CharacterState* bot = w.Spawn(0, 3);
    EXPECT_EQ(bot->CurrentState(), S::ALIVE);
    EXPECT_FALSE(bot->characterHealth->isShielded);
}

TEST(CharacterStateMachine, OthersFollowTheOwnerAndCannotDriveIt) {
    // Machine 1 connects but stays out of the room until Join, so it must learn both states from
    // what the room holds, not from watching them change.
    CharacterWorld w{{.machines = 2, .joinLaterFrom = 1}};
    CharacterState* bot = w.Spawn(0, 1);
    w.StepSeconds(1.5);
    bot->ChangeState(S::ON_MECH);
    CharacterState* dying = w.Spawn(0, 2);
    w.StepSeconds(1.5);
    dying->characterHealth->ReceiveAttack(w.member(0), 1, 500, AttackMethod::DEFAULT, vec3::zero);
    // DYING ends at 3.0 s and DEAD at 4.5 s, which leaves about a second for Join and its own 0.2
    // s of stepping.
    w.StepSeconds(3.5);
    ASSERT_EQ(dying->CurrentState(), S::DEAD);

    // A member joining now sees the mech and the dead body at once.
    w.Join(1);
    CharacterState* mechCopy = w.CopyOn(1, *bot);
    CharacterState* deadCopy = w.CopyOn(1, *dying);
    ASSERT_TRUE(mechCopy && deadCopy);
    EXPECT_EQ(mechCopy->CurrentState(), S::ON_MECH);
    EXPECT_TRUE(mechCopy->mechVisual->activeSelf());
    EXPECT_EQ(&mechCopy->bodyNode->transform().parent()->gameObject(),
              &mechCopy->mechUpperBodyNode->gameObject());
    for (auto* r : deadCopy->gameObject().GetComponentsInChildren<MeshRenderer>(true))
        EXPECT_FALSE(r->enabled());

    // Asking a remote copy to change state does nothing anywhere.
    mechCopy->ChangeState(S::DYING);
    w.StepSeconds(0.5);
    EXPECT_EQ(bot->CurrentState(), S::ON_MECH);
    EXPECT_EQ(mechCopy->CurrentState(), S::ON_MECH);
}

TEST(CharacterStateMachine, RespawningDrawsABotANewNameOnItsOwnersMachineAndNeverAHero) {
    // With one name in each machine's pool, an empty list shows a draw and a full one shows none.
    CharacterWorld w{{.machines = 2, .botNames = {"Ajax#6305"}}};
    CharacterState* hero = w.Spawn(0, 0);
    CharacterState* bot = w.Spawn(0, 1);
    w.StepSeconds(1.5);
    CharacterState* copy = w.CopyOn(1, *bot);
    ASSERT_NE(copy, nullptr);
    auto pool = [&](int i) { return PickNickNameManager::Instance(w.machine(i))->nickNameList; };
    const std::vector<std::string> untouched = {"Ajax#6305"};
    EXPECT_EQ(bot->characterName->NickName(), "Ajax");
    EXPECT_EQ(copy->characterName->NickName(), "Ajax");
    EXPECT_EQ(hero->characterName->NickName(), "player0");
    EXPECT_TRUE(pool(0).empty());
    EXPECT_EQ(pool(1), untouched) << "only the bot's owner draws";
    for (CharacterState* c : {hero, bot})
        c->characterHealth->ReceiveAttack(w.member(0), 3, 500, AttackMethod::EXPLOSION, vec3::zero);
    // RESPAWNING runs from 3.0 + 1.5 = 4.5 s to 5.0 s after the hit.
    w.StepSeconds(4.8);  // into RESPAWNING, not yet ALIVE
    ASSERT_EQ(bot->CurrentState(), S::RESPAWNING);
    // The only name went back with the standard tail and was drawn again by the owner.
    EXPECT_EQ(bot->characterName->NickName(), "Ajax");
    EXPECT_EQ(copy->characterName->NickName(), "Ajax");
    EXPECT_TRUE(pool(0).empty());
    EXPECT_EQ(pool(1), untouched);
    EXPECT_EQ(hero->characterName->NickName(), "player0");
    EXPECT_EQ(bot->characterAI->IsNavEnabled(), false);  // stopped when it died
    // A copy gives back nothing it did not draw; the owner's copy gives back its name.
    w.machine(1).Destroy(copy->gameObject());
    w.machine(0).Destroy(bot->gameObject());
    w.Step();
    EXPECT_EQ(pool(1), untouched);
    // Drawn as Ajax#6305, returned as Ajax#1234: the tail it was drawn with is not kept.
    EXPECT_EQ(pool(0), std::vector<std::string>{"Ajax#1234"});
}

}  // namespace
}  // namespace quillet
