#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace quillet {
namespace {

using test::CountOf;
using test::Recorder;

struct Frame : testing::Test {
    std::vector<std::string> journal;  // outlives the machine, whose teardown still writes to it
    Machine m{test::FixtureConfig()};
    void SetUp() override { test::Quiet(m); }
    Recorder& Add(GameObject& o, const std::string& tag) {
        auto& r = o.AddComponent<Recorder>();
        r.journal = &journal;
        r.tag = tag;
        r.Note("Awake");  // AddComponent woke it before the journal was set
        return r;
    }
};

TEST_F(Frame, HooksRunInFrameOrder) {
    GameObject& o = m.CreateObject("o");
    Add(o, "a");
    m.AddHook(FrameHook::Deliver, [&] { journal.push_back("deliver"); });
    m.AddHook(FrameHook::Animate, [&] { journal.push_back("animate"); });
    m.AddHook(FrameHook::Send, [&] { journal.push_back("send"); });
    journal.clear();
    m.Step(0.02);
    const std::vector<std::string> expected = {
        "deliver", "a.Start", "a.FixedUpdate", "a.Update", "animate", "a.LateUpdate", "send"};
    EXPECT_EQ(journal, expected);
}

// Components that skip passes their class has no hook for must still get every hook they have,
// however they were made.
struct Updates : Component {
    std::vector<std::string>* journal = nullptr;
    std::string tag;
    void Update() override { journal->push_back(tag + ".Update"); }
};
struct UpdatesLate : Updates {
    void LateUpdate() override { journal->push_back(tag + ".LateUpdate"); }
};
struct Still : Component {};

TEST_F(Frame, EveryPassReachesEachComponentWhoseClassHasItsHook) {
    m.content().registry().Register<Updates>("Updates");
    GameObject& o = m.CreateObject("o");
    o.AddComponent<Still>();
    auto made = [&](std::unique_ptr<Component> c, const std::string& tag) {
        auto& u = static_cast<Updates&>(o.AddComponent(std::move(c)));
        u.journal = &journal;
        u.tag = tag;
    };
    made(std::make_unique<UpdatesLate>(), "typed-away");
    made(m.content().registry().Create("Updates"), "content");
    auto& late = o.AddComponent<UpdatesLate>();
    late.journal = &journal;
    late.tag = "late";
    GameObject& other = m.CreateObject("other");
    other.AddComponent<Still>();
    m.Step(0.02);
    journal.clear();
    // The object had only a quiet component at first; one with a hook joins it later.
    auto& joined = other.AddComponent<Updates>();
    joined.journal = &journal;
    joined.tag = "joined";
    m.Step(0.02);
    const std::vector<std::string> expected = {"typed-away.Update",     "content.Update",
                                               "late.Update",           "joined.Update",
                                               "typed-away.LateUpdate", "late.LateUpdate"};
    EXPECT_EQ(journal, expected);
}

TEST_F(Frame, PassesFollowObjectsThatGoQuietComeBackOrGo) {
    GameObject& p = m.CreateObject("p");
    p.SetActive(false);
    GameObject& a = m.CreateObject("a");
    GameObject& b = m.CreateObject("b");
    GameObject& q = m.CreateObject("q");
    q.transform().SetParent(&p.transform());
    GameObject& c = m.CreateObject("c");
    for (auto [o, tag] : {std::pair{&a, "a"}, {&b, "b"}, {&q, "q"}, {&c, "c"}}) Add(*o, tag);
    m.Step(0.02);
    auto updates = [&] {
        std::string out;
        for (const std::string& line : journal)
            if (line.ends_with(".Update")) out += line.substr(0, line.find('.'));
        journal.clear();
        return out;
    };
    EXPECT_EQ(updates(), "abc");

    // One goes quiet, one goes at once (the objects after it move up), one is made after.
    a.SetActive(false);
    m.scenes().DestroyImmediate(b);
    Add(m.CreateObject("d"), "d");
    m.Step(0.02);
    EXPECT_EQ(updates(), "cd");
    // It comes back, and so does a child under a parent switched on.
    a.SetActive(true);
    p.SetActive(true);
    m.Step(0.02);
    EXPECT_EQ(updates(), "aqcd");
}

TEST_F(Frame, FixedStepsFollowTheAccumulatedTime) {
    GameObject& o = m.CreateObject("o");
    Add(o, "a");
    struct Case {
        double dt;
        int steps;
    };
    // 0.05 → 2 (0.01 left), 0.05 → 3 (0.0 left), 0.01 → 0, 0.01 → 1, then a 1 s hitch is cut to 1/3
    // s.
    const Case cases[] = {{0.05, 2}, {0.05, 3}, {0.01, 0}, {0.01, 1}, {1.0, 16}};
    for (const auto& c : cases) {
        journal.clear();
        m.Step(c.dt);
        EXPECT_EQ(CountOf(journal, "a.FixedUpdate"), c.steps) << "dt " << c.dt;
        EXPECT_EQ(CountOf(journal, "a.Update"), 1);
    }
    m.clock().setTimeScale(0);
    journal.clear();
    m.Step(0.1);
    EXPECT_EQ(CountOf(journal, "a.FixedUpdate"), 0);
}

TEST_F(Frame, LifecycleOfActivationAndDestruction) {
    GameObject& parent = m.CreateObject("parent");
    GameObject& child = m.CreateObject("child");
    child.transform().SetParent(&parent.transform());
    Add(child, "c");
    m.Step(0.02);
    journal.clear();

    parent.SetActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    parent.SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"c.OnDisable", "c.OnEnable"}));

    journal.clear();
    Ref<GameObject> ref(child);
    m.Destroy(parent);
    EXPECT_TRUE(ref);  // destruction waits for the end of the frame
    m.Step(0.0);
    EXPECT_FALSE(ref);
    EXPECT_EQ(journal, (std::vector<std::string>{"c.OnDisable", "c.OnDestroy"}));
}

TEST_F(Frame, InactiveObjectWakesOnFirstActivation) {
    GameObject& o = m.CreateObject("o");
    o.SetActive(false);
    auto& r = o.AddComponent<Recorder>();
    r.journal = &journal;
    EXPECT_TRUE(journal.empty());
    o.SetActive(true);
    m.Step(0.02);
    EXPECT_EQ(journal, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start",
                                                 "r.FixedUpdate", "r.Update", "r.LateUpdate"}));
    journal.clear();
    m.Destroy(o);
    m.Step(0);
    EXPECT_EQ(CountOf(journal, "r.OnDestroy"), 1);
    EXPECT_EQ(CountOf(journal, "r.Update"), 0);  // destroyed objects skip the rest of the frame
}

}  // namespace
}  // namespace quillet
