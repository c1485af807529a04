// The arena as a player sees it, drawn under an Xvfb of its own: the pictures go to the build
// folder (test-pictures/) for a look.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

#include <glm/gtc/matrix_transform.hpp>

#include "BuildPaths.h"
#include "engine/EngineComponents.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "game/GameComponents.h"
#include "game/mapobjects/Springboard.h"
#include "render/GameCollectors.h"
#include "render/Materials.h"
#include "render/SceneRenderer.h"
#include "render/Screenshot.h"
#include "render/Window.h"
#include "render/character/MechRig.h"
#include "render/support/XvfbDisplay.h"

namespace quillet::render {
namespace {

// The phone profile's size: a 2340x1080 phone drawn at 720 lines.
constexpr int kW = 1560, kH = 720;

struct Rgb {
    int r = 0, g = 0, b = 0;
    int sum() const { return r + g + b; }
};

std::filesystem::path PictureFolder() {
    auto dir = std::filesystem::path(QUILLET_BINARY_DIR) / "test-pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(ArenaLook, APitShowsAHazardRimAndFallsIntoDarknessAndTheWorldGoesOnBeyondTheWall) {
    auto& display = test::XvfbDisplay::Shared();
    if (!display.ok()) GTEST_SKIP() << "no X display for GL tests: " << display.error();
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
    AddGameCollectors(*renderer);

    MachineConfig config;
    auto [w, h] = window->drawableSize();
    config.device.screenWidth = w;
    config.device.screenHeight = h;
    Machine m(std::move(config));
    m.log().setSink({});
    RegisterEngineComponents(m.content().registry());
    RegisterGameComponents(m.content().registry());
    m.scenes().LoadScene("Map_Tolp_01");
    for (int i = 0; i < 2; ++i) m.Step(1.0 / 30);
    Camera* camera = Camera::main(m);
    ASSERT_NE(camera, nullptr);
    // Over the east pit's inner edge, as the follow camera stands over a hero there.
    camera->transform().setPosition(Vec3(25, 0, 0) + Vec3(0, 30, -12));
    renderer->Render(m, 1.0, w, h);
    std::vector<uint8_t> px = Screenshot::ReadPixels(w, h);
    std::string file = (PictureFolder() / "pit-edge.png").string();
    ASSERT_TRUE(Screenshot::WritePng(file, w, h, &error)) << error;
    window->Swap();

    auto at = [&](Vec3 world) {
        Vec3 v = camera->WorldToViewportPoint(world);
        int x = std::clamp(static_cast<int>(v.x * w), 0, w - 1);
        int y = std::clamp(static_cast<int>((1.0f - v.y) * h), 0, h - 1);
        const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
        return Rgb{p[0], p[1], p[2]};
    };
    // A plausible picture: many colours and contrast.
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < px.size(); i += 3)
        colours.insert(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
    EXPECT_GT(colours.size(), 200u);

    Rgb floor = at({19, 0, 2}), pit = at({27, 0, 0}), beyond = at({39, 0, 3});
    EXPECT_GT(floor.g, floor.b) << "the floor is green";
    EXPECT_LT(pit.sum(), 60) << "the pit is dark";
    EXPECT_GT(floor.sum(), pit.sum() + 150);
    // Somewhere along the rim a yellow stripe, somewhere a black one.
    bool yellow = false, black = false;
    for (float z = -3.0f; z <= 3.0f; z += 0.1f) {
        Rgb rim = at({23.8f, 0.02f, z});
        yellow = yellow || (rim.r > 150 && rim.g > 120 && rim.b < 100);
        black = black || rim.sum() < 90;
    }
    EXPECT_TRUE(yellow && black) << "no hazard stripes on the rim";
    // Past the wall the ground goes on: not the empty background.
    EXPECT_GT(beyond.g, 60) << beyond.r << "," << beyond.g << "," << beyond.b;
    EXPECT_GT(std::abs(beyond.g - 36) + std::abs(beyond.r - 33), 40);
}

/// A walking mech at a fixed spot, in the hull look of the materials.
class MechAt final : public DrawCollector {
public:
    explicit MechAt(Vec3 at) : at_(at) {}
    void Collect(Machine& machine, double realTime, DrawList& out) override {
        materials_.Load(machine.content());
        MechInput in;
        in.mech = glm::translate(Mat4(1.0f), at_);
        in.accent = {0.38f, 0.65f, 0.98f, 1.0f};
        in.forward = 1.0f;
        in.speed = 1.0f;
        in.walkPhase = 0.2f;
        in.time = static_cast<float>(realTime);
        if (const Material* panel = materials_.Find("mech_panel")) in.panel = panel->packed();
        EmitParts(MechRig::Build(in), out);
    }

private:
    Vec3 at_;
    MaterialTable materials_;
};

TEST(ArenaLook, TheMapsMachinesAreDrawnAsMachines) {
    auto& display = test::XvfbDisplay::Shared();
    if (!display.ok()) GTEST_SKIP() << "no X display for GL tests: " << display.error();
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
    AddGameCollectors(*renderer);
    renderer->AddCollector(std::make_unique<MechAt>(Vec3(-10, 0, -3.5f)));

    MachineConfig config;
    auto [w, h] = window->drawableSize();
    config.device.screenWidth = w;
    config.device.screenHeight = h;
    Machine m(std::move(config));
    m.log().setSink({});
    RegisterEngineComponents(m.content().registry());
    RegisterGameComponents(m.content().registry());
    m.scenes().LoadScene("Map_Tolp_01");
    for (int i = 0; i < 2; ++i) m.Step(1.0 / 30);
    // A springboard and a mine beside the west turret.
    GameObject* board = m.Instantiate("MapObjects/Springboard", Vec3(-10.5f, 0, 0));
    GameObject* mine = m.Instantiate("Mine", Vec3(-14, 0, -3));
    ASSERT_TRUE(board && mine);
    m.Step(1.0 / 30);
    Camera* camera = Camera::main(m);
    ASSERT_NE(camera, nullptr);
    camera->transform().setPosition(Vec3(-12, 0, -1) + Vec3(0, 30, -12));
    renderer->Render(m, 1.0, w, h);
    std::vector<uint8_t> px = Screenshot::ReadPixels(w, h);
    std::string file = (PictureFolder() / "machines.png").string();
    ASSERT_TRUE(Screenshot::WritePng(file, w, h, &error)) << error;
    window->Swap();

    // The brightest pixel of a colour family in a few pixels around a world point.
    auto near = [&](Vec3 world, auto&& family) {
        Vec3 v = camera->WorldToViewportPoint(world);
        int cx = static_cast<int>(v.x * w), cy = static_cast<int>((1.0f - v.y) * h);
        bool found = false;
        for (int y = std::max(cy - 14, 0); y < std::min(cy + 14, h); ++y)
            for (int x = std::max(cx - 14, 0); x < std::min(cx + 14, w); ++x) {
                const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
                found = found || family(Rgb{p[0], p[1], p[2]});
            }
        return found;
    };
    auto amber = [](Rgb c) { return c.r > 200 && c.g > 110 && c.b < 110; };
    auto red = [](Rgb c) { return c.r > 140 && c.g < 90 && c.b < 90; };
    auto cyan = [](Rgb c) { return c.b > 200 && c.g > 190 && c.r < 200; };
    auto dark = [](Rgb c) { return c.sum() < 200; };
    // The free turret's sensor glows amber on its head; its column stands on a dark foot.
    EXPECT_TRUE(near({-14, 1.85f, 0.1f}, amber)) << "no sensor light on the turret";
    EXPECT_TRUE(near({-14, 0.6f, 0}, dark)) << "no column under the turret's head";
    // The springboard's arrows glow on its pad; the mine blinks red.
    EXPECT_TRUE(near({-10.5f, 0.5f, 0}, cyan)) << "no arrows on the springboard";
    EXPECT_TRUE(near({-14, 0.22f, -3}, red)) << "no light on the mine";
    // The mech's running lights glow on the corners of its deck.
    EXPECT_TRUE(near({-10.64f, 1.92f, -4.05f}, amber)) << "no running light on the mech";

    // Throwing, the springboard's pad springs up and its lamps flash (a picture to look at).
    auto* spring = board->GetComponent<quillet::Springboard>();
    ASSERT_NE(spring, nullptr);
    spring->isExpanded = true;
    renderer->Render(m, 2.0, w, h);
    renderer->Render(m, 2.15, w, h);
    ASSERT_TRUE(
        Screenshot::WritePng((PictureFolder() / "machines-throw.png").string(), w, h, &error))
        << error;
    window->Swap();
}

}  // namespace
}  // namespace quillet::render
