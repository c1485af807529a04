/*
 * Runs the Studio scene in a hidden window and checks the pictures it takes of two skins.
 * Simulated key presses drive the scene, which reaches WindowCapture through the machine's
 * services; that renders, keeps the pixels in memory and writes a PNG. The test then checks the
 * files and the log by skin name, and compares the kept pixels with each other.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineComponents.h"
#include "engine/Machine.h"
#include "engine/ScreenCapture.h"
#include "game/GameComponents.h"
#include "game/presentation/StudioController.h"
#include "render/SceneRenderer.h"
#include "render/Screenshot.h"
#include "render/Window.h"
#include "render/character/CharacterFigures.h"
#include "render/support/XvfbDisplay.h"
#include "support/MissingPart.h"

namespace quillet::render {
namespace {

// Shared by the window, the machine's device and each pixel read, so the picture covers exactly
// what was rendered.
constexpr int kW = 160, kH = 120;

/// The window's side of the capture service: it draws the scene as it is now (the skin applied
/// this frame included) and saves the back buffer, so the picture never lags a frame behind.
class WindowCapture : public ScreenCapture {
public:
    // Keeps references to the machine and renderer, so both must outlive this object.
    WindowCapture(Machine& machine, SceneRenderer& renderer, std::filesystem::path folder)
        : machine_(machine), renderer_(renderer), folder_(std::move(folder)) {}

    std::vector<std::vector<uint8_t>> pictures;

    bool Capture(const std::string& path, std::string* error) override {
        renderer_.Render(machine_, 0.0, kW, kH);
        // WritePng is given no pixels, so the test keeps its own copy here, after Render and
        // before anything else draws. The copy is stored even if the write then fails.
        pictures.push_back(Screenshot::ReadPixels(kW, kH));
        return Screenshot::WritePng((folder_ / path).string(), kW, kH, error);
    }

private:
    Machine& machine_;
    SceneRenderer& renderer_;
    std::filesystem::path folder_;
};

TEST(StudioCaptureTest, EachSkinsPictureIsSavedUnderItsNameAndShowsThatSkin) {
    auto& display = test::XvfbDisplay::Shared();
    if (!display.ok()) QUILLET_SKIP_OR_FAIL("no X display for GL tests: " + display.error());
    std::string error;
    WindowOptions options;
    options.width = kW;
    options.height = kH;
    options.hidden = true;
    options.vsync = false;
    auto window = Window::Create(options, &error);
    ASSERT_NE(window, nullptr) << error;
    auto renderer = SceneRenderer::Create(&error);
    ASSERT_NE(renderer, nullptr) << error;
    renderer->AddCollector(std::make_unique<CharacterFigures>());

    MachineConfig config;
    config.device.screenWidth = kW;
    config.device.screenHeight = kH;
    Machine machine(std::move(config));
    RegisterEngineComponents(machine.content().registry());
    RegisterGameComponents(machine.content().registry());
    // Must be on before the first picture, because the loop below searches the log for each finish
    // message.
    machine.log().setCapture(true);
    auto folder =
        std::filesystem::temp_directory_path() / ("quillet-studio-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    WindowCapture capture(machine, *renderer, folder);
    // Set before the scene loads, so the service is already in place when the scene's objects
    // first run.
    machine.services().Set<ScreenCapture>(&capture);
    machine.scenes().LoadScene("Studio");
    for (int i = 0; i < 2; ++i) machine.Step(1.0 / 30);
    auto* studio = machine.scenes().FindObjectOfType<StudioController>();
    ASSERT_NE(studio, nullptr);
    ASSERT_GE(studio->skinNameList.size(), 2u);

    // Holds the key for one step and releases it for another, so the second "space" arrives as a
    // new press.
    auto press = [&](const std::string& key) {
        machine.input().SetKey(key, true);
        machine.Step(1.0 / 30);
        machine.input().SetKey(key, false);
        machine.Step(1.0 / 30);
    };
    press("space");
    press("d");
    press("space");

    // Exactly two: "d" must change the skin without taking a picture, and the loop below indexes
    // both entries.
    ASSERT_EQ(capture.pictures.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        std::string name = studio->skinNameList[static_cast<size_t>(i)] + ".png";
        std::ifstream png(folder / name, std::ios::binary);
        ASSERT_TRUE(png) << name;
        char signature[4] = {};
        png.read(signature, 4);
        // A PNG file starts with one non-text byte followed by the letters PNG, hence the skip of
        // the first character.
        EXPECT_EQ(std::string(signature + 1, 3), "PNG") << name;
        EXPECT_TRUE(machine.log().Contains(name + StudioController::kCaptureFinish));

        const auto& px = capture.pictures[static_cast<size_t>(i)];
        EXPECT_NE(std::count(px.begin(), px.end(), px[0]), static_cast<long>(px.size()))
            << name << " is one flat colour";
    }
    // The second picture shows the second skin, not the first one again.
    const auto& a = capture.pictures[0];
    const auto& b = capture.pictures[1];
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    // Counts differing bytes, not pixels, and wants more than one percent of them, so a few stray
    // differences don't pass for a new skin.
    EXPECT_GT(differing, a.size() / 100);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillet::render
