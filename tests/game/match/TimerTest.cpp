/*
 * Checks the match clock: the number of seconds shown for each timer mode, who may change the
 * mode, and what happens to a running fight when the master leaves. The time left is worked out
 * from a start time on the room's shared clock, so a new master can carry on from the same start.
 * The first test sets the timer's fields by hand, while the other two let two machines play and
 * hand over.
 */
#include <gtest/gtest.h>

#include "MatchTestSupport.h"
#include "game/match/TimeController.h"

namespace quillet {
namespace {

struct Timer : testing::Test, test::MatchWorld {};

TEST_F(Timer, RemainingTimeFollowsTheSharedClockAndStaysInRange) {
    Build(1, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    TimeController* t = TimeController::Instance(world->machine(0));
    // Read once; the world is not stepped inside the loop, so the clock stands still and the
    // expected seconds are exact.
    double now = world->room(0).serverTime();
    struct Case {
        TimerModeType mode;
        double startedAgo;
        int shown;
    };
    // A fight lasts 210 s here. Started 209.5 s ago it has 0.5 s left and shows 1; started 5000 s
    // ago it is held at 0; a start 20000 s ahead would give 20210 and is held at 10000.
    const Case cases[] = {
        {TimerModeType::FIGHTING, 0.0, 210},
        {TimerModeType::FIGHTING, 1.0, 209},
        {TimerModeType::FIGHTING, 209.5, 1},
        {TimerModeType::FIGHTING, 210.0, 0},
        {TimerModeType::FIGHTING, 5000.0, 0},
        {TimerModeType::FIGHTING, -20000.0, 10000},
        {TimerModeType::NONE, 0.0, 0},
        {TimerModeType::ENDING, 3.0, 7},
        {TimerModeType::READY_FOR_FIGHT, 0.0, 30},
        {TimerModeType::WAITING_OTHERS, 0.0, 600},
    };
    for (const auto& c : cases) {
        t->timerMode = c.mode;
        t->startTime = now - c.startedAgo;
        EXPECT_EQ(t->CalcTimeToShow(), c.shown) << TimerModeName(c.mode) << " " << c.startedAgo;
    }
    auto* net = RealtimeNetworkManager::Instance(world->machine(0));
    // The length is looked up from the mode at the time of the call: the same FIGHTING timer now
    // shows 1800.
    net->gameplayMode = GameplayModeType::F4A_IO;
    t->timerMode = TimerModeType::FIGHTING;
    t->startTime = now;
    EXPECT_EQ(t->CalcTimeToShow(), 1800);
}

TEST_F(Timer, OnlyTheMasterWritesAndAHandOverAfterTheTimeEndsTheFight) {
    Build(2, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    ASSERT_TRUE(EnterAndWait(1));
    world->StepSeconds(0.5);
    TimeController* master = TimeController::Instance(world->machine(0));
    TimeController* other = TimeController::Instance(world->machine(1));
    other->SetTimer(TimerModeType::ENDING);  // not the master: nothing happens
    // Leaves time for a wrong write to travel, since the check reads the master's copy.
    world->StepSeconds(0.5);
    EXPECT_EQ(master->timerMode, TimerModeType::FIGHTING);

    // The master stops keeping time (as if it were stuck) and leaves after the fight's length.
    master->setEnabled(false);
    other->rumbleFightTime = master->rumbleFightTime = 3;
    other->setEnabled(false);
    // Four seconds exceed the shortened fight of 3 s, yet the mode stays FIGHTING because both
    // controllers are switched off.
    world->StepSeconds(4);
    EXPECT_EQ(other->timerMode, TimerModeType::FIGHTING);
    other->setEnabled(true);
    world->room(0).LeaveRoom();
    ASSERT_TRUE(world->StepUntil([&] { return other->timerMode == TimerModeType::ENDING; }, 5));
    EXPECT_TRUE(world->room(1).isMasterClient());
    // Ten seconds later the new master leaves too.
    ASSERT_TRUE(world->StepUntil([&] { return !world->room(1).isConnected(); }, 15));
}

TEST_F(Timer, WhenTheMasterLeavesMidFightTheNewMasterKeepsTheClockAndRefillsTheBots) {
    Build(2, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    ASSERT_TRUE(EnterAndWait(1));
    ASSERT_TRUE(world->StepUntil([&] { return Characters(1).size() == 8; }, 30));
    TimeController* t = TimeController::Instance(world->machine(1));
    double started = t->startTime;
    world->room(0).LeaveRoom();
    auto bots = [&] {
        int n = 0;
        // Counting by isMine() leaves out bots of the old master, so 7 means the new master
        // created or took over a full set.
        for (CharacterState* c : Characters(1)) n += c->characterID != 0 && c->isMine();
        return n;
    };
    // One bot per check, 2 to 7 s apart: seven may take 49 s.
    ASSERT_TRUE(world->StepUntil([&] { return bots() == 7; }, 60));
    EXPECT_TRUE(world->room(1).isMasterClient());
    EXPECT_EQ(t->timerMode, TimerModeType::FIGHTING);
    // Compared exactly: a hand-over that restarted the clock would change the value. The 210 s
    // fight also outlasts the wait of at most 60 s.
    EXPECT_EQ(t->startTime, started);
}

}  // namespace
}  // namespace quillet
