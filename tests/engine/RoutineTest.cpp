/*
 * Checks when coroutines started on a component resume, in what order, and what ends them.
 * Routines append words to a log on their host, and LateUpdate adds "late" each frame, so the log
 * shows where in a frame each wait finished. A routine runs at once up to its first wait; after
 * that it moves on only when the Machine is stepped. Tests therefore start routines, step by
 * chosen amounts and compare the log or the number of live routines.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace quillet {
namespace {

struct Host : Component {
    std::vector<std::string> log;
    Routine Waits(double s) {
        co_await Wait(s);
        log.push_back("waited");
    }
    Routine WaitsReal(double s) {
        co_await WaitRealtime(s);
        log.push_back("real");
    }
    Routine Frames() {
        log.push_back("0");
        co_await NextFrame();
        log.push_back("1");
        co_await NextFrame();
        log.push_back("2");
    }
    Routine Inner() {
        log.push_back("inner-start");
        co_await Wait(0.1);
        log.push_back("inner-end");
    }
    Routine Outer() {
        co_await Inner();
        log.push_back("outer-end");
    }
    Routine AtEnd() {
        co_await EndOfFrame();
        log.push_back("end");
    }
    Routine Fixed() {
        co_await FixedStep();
        log.push_back("fixed");
    }
    bool flag = false;
    // The condition is read through this, so a test can set flag at any time after starting the
    // routine and the next poll sees it.
    Routine Waiter() {
        co_await Until([this] { return flag; });
        log.push_back("until");
    }
    void LateUpdate() override { log.push_back("late"); }
};

struct Routines : testing::Test {
    Machine m{test::FixtureConfig()};
    Host* host = nullptr;
    void SetUp() override {
        test::Quiet(m);
        host = &m.CreateObject("host").AddComponent<Host>();
        // Lets the host go through its first frame before the test starts, then drops the "late"
        // which that frame logged, so expected logs begin empty.
        m.Step(0.0);
        host->log.clear();
    }
};

TEST_F(Routines, ScaledWaitsStopWithTimeButRealtimeWaitsDoNot) {
    host->StartRoutine(host->Waits(0.5));
    host->StartRoutine(host->WaitsReal(0.5));
    m.clock().setTimeScale(0);
    for (int i = 0; i < 10; ++i) m.Step(0.1);
    // Time scale is zero, but real time still adds 0.1 s a frame, so the 0.5 s wait ends in the
    // fifth frame. "real" comes after four "late" entries and before the fifth, as waits resume
    // ahead of LateUpdate. "waited" is absent because scaled time stood still.
    EXPECT_EQ(host->log, (std::vector<std::string>{"late", "late", "late", "late", "real", "late",
                                                   "late", "late", "late", "late", "late"}));
    host->log.clear();
    m.clock().setTimeScale(1);
    // The frozen frames counted for nothing: four frames give 0.4 s of the 0.5 s wait, and only
    // the fifth finishes it.
    for (int i = 0; i < 4; ++i) m.Step(0.1);
    EXPECT_TRUE(std::find(host->log.begin(), host->log.end(), "waited") == host->log.end());
    m.Step(0.1);
    EXPECT_EQ(std::count(host->log.begin(), host->log.end(), "waited"), 1);
}

TEST_F(Routines, NextFrameEndOfFrameFixedStepAndUntil) {
    host->StartRoutine(host->Frames());
    EXPECT_EQ(host->log, std::vector<std::string>{"0"});  // runs at once up to its first wait
    host->StartRoutine(host->AtEnd());
    host->StartRoutine(host->Waiter());
    host->log.clear();
    m.Step(0.0);  // no fixed step in a zero frame
    // The order within a frame is next-frame waits, LateUpdate, then end-of-frame waits. The Until
    // routine stays silent since its flag is still false.
    EXPECT_EQ(host->log, (std::vector<std::string>{"1", "late", "end"}));
    host->log.clear();
    host->StartRoutine(host->Fixed());
    host->flag = true;
    m.Step(0.02);
    // The fixed step comes first although its routine was started last. "2" and "until" then
    // resume in the order their routines were started, before LateUpdate.
    EXPECT_EQ(host->log, (std::vector<std::string>{"fixed", "2", "until", "late"}));
}

TEST_F(Routines, NestedRoutineRunsToItsEndFirst) {
    host->StartRoutine(host->Outer());
    host->log.clear();
    // Three steps add up to 0.15 s, enough for the inner wait of 0.1 s. "inner-start" is missing
    // from the result because it was logged during StartRoutine and cleared above.
    m.Step(0.05);
    m.Step(0.05);
    m.Step(0.05);
    std::vector<std::string> body;
    for (auto& s : host->log)
        if (s != "late") body.push_back(s);
    EXPECT_EQ(body, (std::vector<std::string>{"inner-end", "outer-end"}));
}

TEST_F(Routines, StopByHandleDestroyAndDeactivation) {
    RoutineHandle h = host->StartRoutine(host->Waits(0.1));
    host->StopRoutine(h);
    EXPECT_FALSE(m.routines().IsRunning(h));

    host->StartRoutine(host->Waits(0.1));
    // Switching the object off drops its routines at once, with no step needed. Switching it on
    // again allows new ones to start, which a non-zero handle id shows.
    host->gameObject().SetActive(false);
    EXPECT_EQ(m.routines().count(), 0u);
    host->gameObject().SetActive(true);
    EXPECT_FALSE(host->StartRoutine(host->Waits(0.1)).id == 0);
    m.Destroy(host->gameObject());
    m.Step(0.2);
    EXPECT_EQ(m.routines().count(), 0u);
}

TEST_F(Routines, APassRunsTheRoutinesItBeganWithThatAreStillThere) {
    // Three routines due at the same frame: the first stops the one after it and starts a
    // fourth, which waits for the next pass like any routine started during one.
    struct Crowd : Component {
        std::vector<std::string> log;
        RoutineHandle next;
        Routine Named(std::string name) {
            co_await NextFrame();
            log.push_back(name);
            co_await NextFrame();
            log.push_back(name + " again");
        }
        Routine First() {
            co_await NextFrame();
            log.push_back("first");
            StopRoutine(next);
            StartRoutine(Named("fourth"));
        }
    };
    auto& crowd = m.CreateObject("crowd").AddComponent<Crowd>();
    // First can be started before next is assigned, because it stops at NextFrame and reads next
    // only when the following step resumes it.
    crowd.StartRoutine(crowd.First());
    crowd.next = crowd.StartRoutine(crowd.Named("second"));
    crowd.StartRoutine(crowd.Named("third"));
    m.Step(0.02);
    // "second" was due in this very pass but was stopped before its turn. "fourth" ran up to its
    // first wait when started and is not resumed until the next step.
    EXPECT_EQ(crowd.log, (std::vector<std::string>{"first", "third"}));
    m.Step(0.02);
    m.Step(0.02);
    EXPECT_EQ(crowd.log, (std::vector<std::string>{"first", "third", "third again", "fourth",
                                                   "fourth again"}));
}

TEST_F(Routines, StartOnInactiveObjectIsRefused) {
    host->gameObject().SetActive(false);
    // A refused start gives a handle that reads as false, and nothing is left registered.
    EXPECT_FALSE(host->StartRoutine(host->Waits(0.1)));
    EXPECT_EQ(m.routines().count(), 0u);
}

struct SelfStopper : Component {
    int after = 0;
    Routine Run() {
        co_await NextFrame();
        gameObject().SetActive(false);  // stops this very routine while it runs
        // Still runs, because a coroutine gives up control only at a wait. The wait after it is
        // never resumed, so the second increment is not reached and after stays at 1 however many
        // frames follow.
        ++after;
        co_await NextFrame();
        ++after;
    }
};

TEST(RoutineSelfStop, DeactivatingItsOwnObjectEndsTheRoutineSafely) {
    Machine m{test::FixtureConfig()};
    test::Quiet(m);
    auto& s = m.CreateObject("s").AddComponent<SelfStopper>();
    s.StartRoutine(s.Run());
    for (int i = 0; i < 4; ++i) m.Step(0.02);
    EXPECT_EQ(s.after, 1);
    EXPECT_EQ(m.routines().count(), 0u);
}

}  // namespace
}  // namespace quillet
