#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <png.h>

#include "BuildPaths.h"
#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Vignette.h"
#include "render/SceneRenderer.h"
#include "render/Screenshot.h"
#include "render/Window.h"
#include "support/MissingPart.h"
#include "support/XvfbDisplay.h"

namespace quillet::render {
namespace {

constexpr int kW = 192, kH = 108;

struct Rgb {
    int r, g, b;
    int sum() const { return r + g + b; }
};

/// A red box 1 × 2 × 1 standing on a grey floor, a camera straight above it and a light from
/// above at an angle, drawn into a small hidden window.
class SceneRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& display = test::XvfbDisplay::Shared();
        if (!display.ok()) QUILLET_SKIP_OR_FAIL("no X display for GL tests: " + display.error());
        std::string error;
        WindowOptions options;
        options.width = kW;
        options.height = kH;
        options.hidden = true;
        options.vsync = false;
        window_ = Window::Create(options, &error);
        ASSERT_NE(window_, nullptr) << error;
        renderer_ = SceneRenderer::Create(&error);
        ASSERT_NE(renderer_, nullptr) << error;

        // A content root of the test's own with a named mesh, before the game's content.
        meshRoot_ = std::filesystem::temp_directory_path() /
                    ("quillet-meshes-" + std::to_string(::getpid()));
        std::filesystem::create_directories(meshRoot_ / "meshes");
        std::ofstream(meshRoot_ / "meshes" / "Slab.json")
            << R"({"positions": [[-1, 0, -1], [1, 0, -1], [1, 0, 1], [-1, 0, 1]],
                  "indices": [0, 3, 2, 0, 2, 1]})";
        std::ofstream(meshRoot_ / "meshes" / "Broken.json") << R"({"positions": [[0, 0, 0]]})";

        MachineConfig config;
        config.contentRoots = {meshRoot_, std::filesystem::path(QUILLET_SOURCE_DIR) / "content"};
        auto [w, h] = window_->drawableSize();
        config.device.screenWidth = w;
        config.device.screenHeight = h;
        machine_ = std::make_unique<Machine>(std::move(config));
        Machine& m = *machine_;

        GameObject& cam = m.CreateObject("Main Camera");
        cam.setTag("MainCamera");
        cam.transform().setPosition({0, 20, 0});
        cam.transform().setRotation(math::Euler(90, 0, 0));
        camera_ = &cam.AddComponent<Camera>();
        camera_->orthographic = true;
        camera_->orthographicSize = 4;

        GameObject& floor = m.CreateObject("Floor");
        floor.transform().setPosition({0, -0.5f, 0});
        floor.transform().setLocalScale({30, 1, 30});
        floor.AddComponent<MeshRenderer>().color = {0.5f, 0.5f, 0.5f, 1};

        GameObject& box = m.CreateObject("Box");
        box.transform().setPosition({0, 1, 0});
        box.transform().setLocalScale({1, 2, 1});
        box.AddComponent<MeshRenderer>().color = {0.9f, 0.1f, 0.1f, 1};

        lightDirection_ = math::Normalized(Vec3(1, -2, 0.8f));
        GameObject& sun = m.CreateObject("Sun");
        sun.transform().setRotation(math::LookRotation(lightDirection_));
        sun.AddComponent<Light>();
        m.Step(1.0 / 30);
    }

    std::vector<uint8_t> Draw() {
        auto [w, h] = window_->drawableSize();
        renderer_->Render(*machine_, 0.0, w, h);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return Screenshot::ReadPixels(w, h);
    }

    /// The pixel where the camera sees a world point.
    Rgb At(const std::vector<uint8_t>& rgb, const Vec3& world) const {
        auto [w, h] = window_->drawableSize();
        Vec3 s = camera_->WorldToScreenPoint(world);
        int x = std::clamp(static_cast<int>(s.x), 0, w - 1);
        int y = std::clamp(h - 1 - static_cast<int>(s.y), 0, h - 1);  // rows top first
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }

    /// A floor point beside the box that its top throws a shadow on.
    Vec3 InShadow() const {
        Vec3 corner(0.45f, 2.0f, 0.45f);
        return corner + lightDirection_ * (corner.y / -lightDirection_.y) - Vec3(0.1f, 0, 0.1f);
    }

    void TearDown() override {
        if (!meshRoot_.empty()) std::filesystem::remove_all(meshRoot_);
    }

    std::filesystem::path meshRoot_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::unique_ptr<Machine> machine_;
    Camera* camera_ = nullptr;
    Vec3 lightDirection_;
};

TEST_F(SceneRendererTest, BoxShowsItsColourWhereTheCameraSeesItAndThrowsAShadow) {
    std::vector<uint8_t> rgb = Draw();
    Rgb box = At(rgb, {0, 2, 0});
    EXPECT_GT(box.r, 150);
    EXPECT_LT(box.g, 60);
    EXPECT_LT(box.b, 60);

    Rgb floor = At(rgb, {-2.5f, 0, -2.5f});  // upwind of the box: lit
    EXPECT_GT(floor.r, 60);
    EXPECT_NEAR(floor.r, floor.g, 12);  // grey, a little tinted by the sky's ambient light
    EXPECT_NEAR(floor.g, floor.b, 12);

    Vec3 shadowPoint = InShadow();
    ASSERT_GT(std::max(std::abs(shadowPoint.x), std::abs(shadowPoint.z)), 0.6f);  // beside it
    Rgb shadow = At(rgb, shadowPoint);
    EXPECT_NEAR(shadow.r, shadow.b, 12);  // floor, not box
    EXPECT_LT(shadow.sum(), floor.sum() * 0.85)
        << "shadow " << shadow.sum() << " lit " << floor.sum();

    RenderStats stats = renderer_->stats();
    EXPECT_EQ(stats.items, 2);
    EXPECT_EQ(stats.shadowCasters, 1);  // the floor has nothing below it to shade
    // One per pass: the box casts, both share the picture's draw, and the picture (drawn apart,
    // as the window has no depth buffer) is copied onto the window.
    EXPECT_EQ(stats.drawCalls, 3);
}

TEST_F(SceneRendererTest, SolidsOutOfSightAreLeftOutButTheirShadowsInSightStay) {
    // Far away: neither seen nor throwing a shadow into the view. Just outside the view, tall,
    // upwind: its shadow falls into the view, so it is drawn into the shadow map only.
    auto place = [&](const char* name, Vec3 at, Vec3 size) {
        GameObject& o = machine_->CreateObject(name);
        o.transform().setPosition(at);
        o.transform().setLocalScale(size);
        o.AddComponent<MeshRenderer>().color = {0.1f, 0.9f, 0.1f, 1};
    };
    place("Far", {200, 1, 0}, {1, 2, 1});
    float halfWidth = 4.0f * static_cast<float>(kW) / kH;
    place("Tower", {-halfWidth - 1.5f, 3, 0}, {1, 6, 1});
    std::vector<uint8_t> rgb = Draw();
    RenderStats stats = renderer_->stats();
    EXPECT_EQ(stats.items, 2);  // floor and box
    EXPECT_EQ(stats.culled, 1);
    EXPECT_EQ(stats.shadowCasters, 2);  // box and tower
    // The tower's shadow reaches into the picture.
    Vec3 top(-halfWidth - 1.0f, 6.0f, 0.0f);
    Vec3 shade = top + lightDirection_ * (top.y / -lightDirection_.y) + Vec3(-0.3f, 0, 0);
    ASSERT_GT(shade.x, -halfWidth + 0.2f);
    EXPECT_LT(At(rgb, shade).sum(), At(rgb, {-2.5f, 0, -2.5f}).sum() * 0.85);
}

TEST_F(SceneRendererTest, TransparentSolidsBlendWithWhatIsBehind) {
    GameObject& glass = machine_->CreateObject("Glass");
    glass.transform().setPosition({-2.5f, 1, 1.5f});
    glass.AddComponent<MeshRenderer>().color = {0.1f, 0.2f, 1.0f, 0.5f};
    std::vector<uint8_t> rgb = Draw();

    Rgb floor = At(rgb, {-2.5f, 0, -2.5f});
    Rgb seen = At(rgb, {-2.5f, 1.5f, 1.5f});
    // Half the floor's grey and half the glass's blue: bluer than the floor, yet far from the
    // glass's own red of 0.1.
    EXPECT_GT(seen.b, seen.r + 40);
    EXPECT_GT(seen.r, 40);
    EXPECT_LT(seen.r, floor.r - 15);
    EXPECT_EQ(renderer_->stats().transparent, 1);
}

TEST_F(SceneRendererTest, NamedMeshesComeFromContentAndUnusableOnesAreLeftOut) {
    auto place = [&](const char* mesh, Vec3 at, Color color) {
        GameObject& o = machine_->CreateObject(mesh);
        o.transform().setPosition(at);
        auto& r = o.AddComponent<MeshRenderer>();
        r.mesh = mesh;
        r.color = color;
    };
    place("Slab", {-2.5f, 0.01f, 1.5f}, {0.1f, 0.8f, 0.1f, 1});
    place("Broken", {2.5f, 0.01f, -2.5f}, {0.1f, 0.1f, 0.9f, 1});
    place("Nowhere", {-2.5f, 0.01f, -2.5f}, {0.1f, 0.1f, 0.9f, 1});
    std::vector<uint8_t> rgb = Draw();

    Rgb slab = At(rgb, {-2.5f, 0.01f, 1.5f});
    EXPECT_GT(slab.g, slab.r + 60);
    for (Vec3 p : {Vec3(2.5f, 0, -2.5f), Vec3(-2.5f, 0, -2.5f)}) {
        Rgb floor = At(rgb, p);
        EXPECT_NEAR(floor.r, floor.b, 12) << p.x << "," << p.z;  // the floor, nothing on it
    }
}

TEST_F(SceneRendererTest, VignetteDarkensTheCornersOnly) {
    std::vector<uint8_t> plain = Draw();
    auto& v = camera_->gameObject().AddComponent<Vignette>();
    v.intensity = 0.8f;
    v.smoothness = 0.5f;
    std::vector<uint8_t> dark = Draw();
    EXPECT_TRUE(renderer_->stats().vignette);

    Rgb centre0 = At(plain, {0, 2, 0}), centre1 = At(dark, {0, 2, 0});
    EXPECT_NEAR(centre0.r, centre1.r, 2);
    // The top left corner: floor in both.
    EXPECT_LT(dark[0] + 0, plain[0] * 0.6);

    v.setEnabled(false);
    std::vector<uint8_t> again = Draw();
    EXPECT_FALSE(renderer_->stats().vignette);
    EXPECT_NEAR(again[0], plain[0], 2);
}

TEST_F(SceneRendererTest, APictureOverItsPixelBudgetIsDrawnSmallerAndScaledOverTheWindow) {
    auto& v = camera_->gameObject().AddComponent<Vignette>();
    v.intensity = 0.8f;
    v.smoothness = 0.5f;
    std::vector<uint8_t> full = Draw();
    auto [w, h] = window_->drawableSize();
    std::string error;
    SceneRendererOptions options;
    options.sceneMaxPixels = static_cast<long>(w) * h / 4;
    auto small = SceneRenderer::Create(&error, options);
    ASSERT_NE(small, nullptr) << error;
    // Magenta first, so that what the scaled picture leaves uncovered shows.
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    small->Render(*machine_, 0.0, w, h);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<uint8_t> scaled = Screenshot::ReadPixels(w, h);
    EXPECT_EQ(small->stats().sceneWidth, w / 2);
    EXPECT_EQ(small->stats().sceneHeight, h / 2);
    // The same picture over the whole window: the box, the floor, the shadow and the darkened
    // corners where they were (each half of the window, so a picture put on part of it fails).
    for (Vec3 p :
         {Vec3(0, 2, 0), Vec3(2.5f, 0, 2.5f), Vec3(-2.5f, 0, -2.5f), InShadow(),
          Vec3(5.5f, 0, 3.0f), Vec3(-5.5f, 0, -3.0f), Vec3(5.5f, 0, -3.0f), Vec3(-5.5f, 0, 3.0f)}) {
        Rgb a = At(full, p), b = At(scaled, p);
        EXPECT_NEAR(a.r, b.r, 14) << p.x << "," << p.z;
        EXPECT_NEAR(a.g, b.g, 14) << p.x << "," << p.z;
        EXPECT_NEAR(a.b, b.b, 14) << p.x << "," << p.z;
    }
}

TEST_F(SceneRendererTest, RoundSolidsThatCoverFewPixelsAreCutCoarser) {
    // The view spans 8 units over the window's height; content/render/materials.json draws a
    // round solid coarse below a radius of 20 pixels.
    GameObject& ball = machine_->CreateObject("Ball");
    ball.transform().setPosition({2, 3, 0});
    auto& look = ball.AddComponent<MeshRenderer>();
    look.mesh = "sphere";
    struct Case {
        float scale;
        int coarse;
    };
    for (Case c : {Case{0.5f, 1}, Case{6.0f, 0}}) {
        ball.transform().setLocalScale(Vec3(c.scale));
        Draw();
        EXPECT_EQ(renderer_->stats().coarse, c.coarse) << c.scale;
    }
}

TEST_F(SceneRendererTest, ScreenshotWritesThePictureOrSaysWhyNot) {
    Draw();
    auto [w, h] = window_->drawableSize();
    std::string error;
    EXPECT_FALSE(Screenshot::WritePng("/nonexistent-folder/shot.png", w, h, &error));
    EXPECT_NE(error.find("/nonexistent-folder/shot.png"), std::string::npos) << error;

    std::vector<uint8_t> pixels = Screenshot::ReadPixels(w, h);
    auto path = std::filesystem::temp_directory_path() /
                ("quillet-shot-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(Screenshot::WritePng(path.string(), w, h, &error)) << error;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    std::filesystem::remove(path);
    EXPECT_EQ(static_cast<int>(image.width), w);
    EXPECT_EQ(static_cast<int>(image.height), h);
    EXPECT_EQ(back, pixels);
}

}  // namespace
}  // namespace quillet::render
