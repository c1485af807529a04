/*
 * Opens the Studio scene on a bare machine, presses keys through its input and reads the outcome
 * from the controller, the captured log and a capture service that only records paths. Each test
 * builds its own Studio, so no index, log or path carries over between tests. Expected skins come
 * from the content folder or a fresh Skin::Load, not from the controller under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineComponents.h"
#include "engine/Machine.h"
#include "engine/ScreenCapture.h"
#include "game/GameComponents.h"
#include "game/character/Skin.h"
#include "game/character/SkinApplier.h"
#include "game/presentation/StudioController.h"
#include "render/character/CharacterFigures.h"

namespace quillet {
namespace {

/// Records what it was asked to save, and fails when told to.
class RecordingCapture : public ScreenCapture {
public:
    // Holds failed requests too, in call order, so a test can tell a save that failed from one
    // that was never asked for.
    std::vector<std::string> paths;
    bool fail = false;

    bool Capture(const std::string& path, std::string* error) override {
        paths.push_back(path);
        if (fail && error) *error = "disk full";
        return !fail;
    }
};

/// The Studio scene on a machine, as `quillet --studio` opens it.
struct Studio {
    // The controller pointer is borrowed from the scene and stays null when the lookup finds none,
    // so the tests assert on it first.
    Machine machine;
    RecordingCapture capture;
    StudioController* controller = nullptr;

    explicit Studio(bool withCapture = true) {
        // Component types, log capture and the capture service are all in place before LoadScene,
        // so whatever the scene does or logs while opening already meets them.
        RegisterEngineComponents(machine.content().registry());
        RegisterGameComponents(machine.content().registry());
        machine.log().setCapture(true);
        if (withCapture) machine.services().Set<ScreenCapture>(&capture);
        machine.scenes().LoadScene("Studio");
        machine.Step(1.0 / 60);
        machine.Step(1.0 / 60);
        controller = machine.scenes().FindObjectOfType<StudioController>();
    }
    // The second step sees the key up, which makes the next Press of the same key a new press
    // instead of a held one.
    void Press(const std::string& key) {
        machine.input().SetKey(key, true);
        machine.Step(1.0 / 60);
        machine.input().SetKey(key, false);
        machine.Step(1.0 / 60);
    }
    // Read from the applier, not from the list, so it checks separately that a change of idx
    // reached the figure.
    std::string Shown() { return controller->skinApplier->skinName; }
    // Parts are found by name among the head's direct children; inactive ones are left out.
    size_t Parts() {
        size_t n = 0;
        for (Transform* c : controller->skinApplier->headNode->children())
            if (c->gameObject().activeSelf() &&
                c->gameObject().name().find(SkinApplier::kPartSuffix) != std::string::npos)
                ++n;
        return n;
    }
};

TEST(StudioControllerTest, TheSceneListsEverySkinInContentAndShowsTheFirst) {
    Studio s;
    ASSERT_NE(s.controller, nullptr);
    ASSERT_TRUE(s.controller->skinApplier);
    std::set<std::string> files;
    for (auto& f : std::filesystem::directory_iterator(DefaultContentRoot() / "skins"))
        if (f.path().extension() == ".json") files.insert(f.path().stem().string());
    const auto& list = s.controller->skinNameList;
    // The set comparison would hide a repeated name; the size check below catches it.
    EXPECT_EQ(std::set<std::string>(list.begin(), list.end()), files);
    EXPECT_EQ(list.size(), files.size()) << "a skin is listed twice";
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));

    EXPECT_EQ(s.controller->idx, 0);
    EXPECT_EQ(s.Shown(), list.front());  // the picture's name is the skin on show
    EXPECT_GT(s.Parts(), 0u);
    EXPECT_FALSE(s.machine.log().Contains("SkinApplier.ApplySkin"));  // every skin loads
}

TEST(StudioControllerTest, AAndDStepThroughTheSkinsWithinTheList) {
    Studio s;
    ASSERT_NE(s.controller, nullptr);
    const auto list = s.controller->skinNameList;
    // Two steps right and one left must end on 1. With only two skins the second step would stop
    // at 1 and the step left would give 0.
    ASSERT_GE(list.size(), 3u);

    s.Press("a");  // already at the first
    EXPECT_EQ(s.controller->idx, 0);
    EXPECT_EQ(s.Shown(), list[0]);

    s.Press("d");
    EXPECT_EQ(s.controller->idx, 1);
    EXPECT_EQ(s.Shown(), list[1]);
    s.Press("d");
    s.Press("a");
    EXPECT_EQ(s.controller->idx, 1);
    EXPECT_EQ(s.Shown(), list[1]);

    // Deliberately too many presses: with three skins, five presses from index 1 can move only
    // once.
    for (size_t i = 0; i < list.size() + 2; ++i) s.Press("d");
    EXPECT_EQ(s.controller->idx, static_cast<int>(list.size()) - 1);  // stops at the last
    EXPECT_EQ(s.Shown(), list.back());
    std::string error;
    auto last = Skin::Load(s.controller->gameObject(), list.back(), error);
    ASSERT_TRUE(last) << error;
    EXPECT_EQ(s.Parts(), last->headParts.size());  // the previous skins' parts are gone

    // A key held down steps once, not every frame.
    s.machine.input().SetKey("a", true);
    // Five frames with the key down move one place, for example from 2 to 1 in a list of three.
    for (int i = 0; i < 5; ++i) s.machine.Step(1.0 / 60);
    s.machine.input().SetKey("a", false);
    EXPECT_EQ(s.controller->idx, static_cast<int>(list.size()) - 2);
}

TEST(StudioControllerTest, SpaceSavesThePictureNamedAfterTheSkinAndSaysSoOnlyWhenSaved) {
    Studio s;
    ASSERT_NE(s.controller, nullptr);
    s.Press("d");
    const std::string skin = s.controller->skinNameList[1];
    s.Press("space");
    ASSERT_EQ(s.capture.paths, std::vector<std::string>{skin + ".png"});
    EXPECT_EQ(s.machine.log().Count(skin + ".pngCapture Finish !!!"), 1u);

    // The log is cleared because the first save's message would still match below. The paths are
    // kept, so two means one save and one failed try.
    s.capture.fail = true;
    s.machine.log().clearCaptured();
    s.Press("space");
    EXPECT_EQ(s.capture.paths.size(), 2u);
    EXPECT_FALSE(s.machine.log().Contains("Capture Finish"));
    EXPECT_TRUE(s.machine.log().Contains("disk full"));
}

TEST(StudioControllerTest, ThePreviewIsDrawnAsAFigureWearingTheSkin) {
    Studio s;
    ASSERT_NE(s.controller, nullptr);
    // Collects the figures afresh and looks for the skin's material colour among the draw items.
    // The final negative check therefore needs the first two skins to differ in colour.
    auto wears = [&](const std::string& skinName) {
        std::string error;
        auto skin = Skin::Load(s.controller->gameObject(), skinName, error);
        EXPECT_TRUE(skin && skin->material) << skinName << ": " << error;
        // EXPECT_TRUE does not stop the lambda, so this return keeps the material from being
        // dereferenced when it is null.
        if (!skin || !skin->material) return false;
        render::CharacterFigures figures;
        render::DrawList list;
        figures.Collect(s.machine, 0.0, list);
        EXPECT_EQ(figures.figureCount(), 1u);
        return std::any_of(list.items.begin(), list.items.end(), [&](const render::DrawItem& item) {
            return item.color == *skin->material;
        });
    };
    const auto list = s.controller->skinNameList;
    EXPECT_TRUE(wears(list[0]));
    s.Press("d");
    EXPECT_TRUE(wears(list[1]));
    EXPECT_FALSE(wears(list[0]));
}

TEST(StudioControllerTest, NoScreenOrABadNameSavesNothing) {
    Studio headless(/*withCapture=*/false);
    ASSERT_NE(headless.controller, nullptr);
    headless.Press("space");
    EXPECT_FALSE(headless.machine.log().Contains("Capture Finish"));
    EXPECT_TRUE(headless.machine.log().Contains("StudioController.Capture"));

    // A name from a doctored list never becomes a path outside the capture folder.
    Studio s;
    ASSERT_NE(s.controller, nullptr);
    s.controller->skinNameList = {"../../etc/evil"};
    s.controller->idx = 0;
    // The capture service works here, so an empty path list means the name was refused before the
    // service was called.
    s.Press("space");
    EXPECT_TRUE(s.capture.paths.empty());
    EXPECT_FALSE(s.machine.log().Contains("Capture Finish"));

    // An empty list: the keys do nothing and nothing breaks.
    s.controller->skinNameList.clear();
    // With no entries, idx must stay 0 and not move to 1 or -1.
    s.Press("d");
    s.Press("a");
    s.Press("space");
    EXPECT_EQ(s.controller->idx, 0);
    EXPECT_TRUE(s.capture.paths.empty());
}

}  // namespace
}  // namespace quillet
