/*
 * Checks the small script language that drives the UI: first the parser alone, on text it must
 * refuse with a numbered reason, then whole scripts played against a one-machine world. The
 * fixture builds a scene with a popup canvas and one input field, and its Run helper alternates a
 * script step with a world step. Scripts find widgets by slash-separated object names, so the
 * names in the scene and in the script text have to agree.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Machine.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiSystem.h"
#include "game/GameComponents.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopupAlert.h"
#include "game/ui/UiScript.h"
#include "support/TestWorld.h"

namespace quillet {
namespace {

TEST(UiScriptParse, RefusesWhatIsNotACommandAndNamesTheLine) {
    const std::pair<const char*, const char*> bad[] = {
        {"wait\n", "line 1: wait wants seconds"},
        {"# a comment\nwait -1", "line 2: wait wants seconds"},
        {"press", "line 1: press wants a name"},
        {"type Lobby Canvas/Name/Field Mina", "line 1: type wants PATH = TEXT"},
        {"back now", "line 1: back takes nothing"},
        {"\n\nclick OK", "line 3: unknown command \"click\""},
    };
    for (auto [text, why] : bad) {
        std::string error;
        EXPECT_FALSE(UiScript::Parse(text, &error)) << text;
        EXPECT_EQ(error, why);
    }
    std::string error;
    // Having no commands is not an error; such a script parses to a result that tests true.
    EXPECT_TRUE(UiScript::Parse("  # only comments\n\n", &error));
}

/// A scene with a UIManager and a field, played by scripts.
struct Scripted : testing::Test {
    std::unique_ptr<test::TestWorld> world;
    void SetUp() override {
        test::TestWorld::Options o;
        o.machines = 1;
        o.setup = [](Machine& m, int) {
            RegisterGameComponents(m.content().registry());
            m.scenes().RegisterSceneBuilder("Screen", [](Machine& machine, Scene& scene) {
                nlohmann::json ui = {
                    {"name", "UI"},
                    {"components", {{{"type", "UIManager"}, {"layers", {"Popup Canvas"}}}}}};
                nlohmann::json form = {
                    {"name", "Form"},
                    {"components", {{{"type", "Canvas"}}}},
                    {"children", {{{"name", "Room"}, {"components", {{{"type", "InputField"}}}}}}}};
                auto& c = machine.content();
                return c.InstantiateDescription(ui, "test", nullptr, &scene) &&
                       c.InstantiateDescription(form, "test", nullptr, &scene);
            });
            m.scenes().LoadScene("Screen");
        };
        world = std::make_unique<test::TestWorld>(o);
        world->Step();
    }
    Machine& m() { return world->machine(0); }
    UiScript::Status Run(UiScript& script, double seconds) {
        // The script steps in the loop condition, so it acts before the world does and the world
        // stands still once it has ended. The limit is simulated time; when it runs out the status
        // is still Running, which fails the caller's check instead of hanging.
        for (double t = 0; t < seconds && script.Step(m()) == UiScript::Status::Running;
             t += world->frameTime())
            world->Step();
        return script.status();
    }
};

TEST_F(Scripted, PressesTypesAndWaitsForPopupsByName) {
    int accepted = 0;
    // The typed text holds a '#', which must not start a comment in the middle of a line.
    auto script = UiScript::Parse(R"(
        type Form/Room = ab#0042
        until Alert Popup 2
        press Popup Canvas/Alert Popup 2/Panel/OK
        wait 0.5
        screenshot out.png
        quit
    )",
                                  nullptr);
    ASSERT_TRUE(script);
    std::vector<std::string> pictures;
    script->takeScreenshot = [&](const std::string& path, std::string*) {
        pictures.push_back(path);
        return true;
    };
    EXPECT_EQ(script->Step(m()), UiScript::Status::Running);
    // Only the world advances here; the script stays on its "until" step.
    world->StepSeconds(0.5);
    EXPECT_EQ(script->Step(m()), UiScript::Status::Running);  // no alert yet
    UIManager::Instance(m())->ShowAlert(
        "Go?", [&] { ++accepted; }, [] {});
    EXPECT_EQ(Run(*script, 5), UiScript::Status::Done) << script->error();
    EXPECT_EQ(accepted, 1);
    EXPECT_TRUE(script->quitRequested());
    EXPECT_EQ(pictures, (std::vector<std::string>{"out.png"}));
    EXPECT_EQ(ui::UiSystem::Find<ui::InputField>(m(), "Form/Room")->text, "ab#0042");
}

TEST_F(Scripted, AStepThatCannotBeDoneInTimeFailsWithItsLine) {
    // The script's own limit of 1 second must end it well inside the 3 seconds that Run allows.
    auto script = UiScript::Parse("timeout 1\npress Popup Canvas/Nothing/OK\n", nullptr);
    ASSERT_TRUE(script);
    EXPECT_EQ(Run(*script, 3), UiScript::Status::Failed);
    EXPECT_EQ(script->error(), "line 2 (press Popup Canvas/Nothing/OK): no such widget");
}

}  // namespace
}  // namespace quillet
