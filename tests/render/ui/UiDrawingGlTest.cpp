/*
 * Draws two images and a text through a real window, font layer and painter, then judges the frame
 * by pixels read back from OpenGL. The machine, the viewport and the read-back all use the
 * window's drawable size, so a layout position can be turned into a pixel position. The test needs
 * an X display and goes through the skip-or-fail macro when there is none.
 */
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "render/Screenshot.h"
#include "render/Window.h"
#include "render/ui/ImGuiLayer.h"
#include "render/ui/UiPainter.h"
#include "support/MissingPart.h"
#include "support/XvfbDisplay.h"

#include <GL/gl.h>

namespace quillet::render {
namespace {

TEST(UiDrawingGl, ACanvasIsDrawnIntoTheWindowWithRealFonts) {
    auto& display = test::XvfbDisplay::Shared();
    if (!display.ok()) QUILLET_SKIP_OR_FAIL("no X display for GL tests: " + display.error());
    constexpr int kW = 320, kH = 180;  // a quarter of the reference frame each way
    std::string error;
    WindowOptions options;
    options.width = kW;
    options.height = kH;
    options.hidden = true;
    options.vsync = false;
    auto window = Window::Create(options, &error);
    ASSERT_NE(window, nullptr) << error;
    auto [w, h] = window->drawableSize();
    ImGuiLayer layer;
    ASSERT_TRUE(layer.Init(*window, &error)) << error;

    MachineConfig config;
    config.device.screenWidth = w;
    config.device.screenHeight = h;
    Machine m(std::move(config));
    m.log().setSink({});
    GameObject& canvas = m.CreateObject("Hud");
    canvas.AddComponent<ui::Canvas>();
    GameObject& back = m.CreateObject("Back");
    back.transform().SetParent(&canvas.transform(), false);
    auto& image = back.AddComponent<ui::Image>();
    image.SetLayout({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});  // the whole frame
    image.color = {0, 0.8f, 0, 1};
    GameObject& corner = m.CreateObject("Corner");
    corner.transform().SetParent(&canvas.transform(), false);
    auto& dot = corner.AddComponent<ui::Image>();
    // The size is in reference pixels, which are four to a window pixel here: 320x180 becomes
    // 80x45, so the shape covers x 240 to 320 and y 135 to 180.
    dot.SetLayout({1, 1}, {1, 1}, {1, 1}, {0, 0}, {320, 180});  // the bottom right quarter
    dot.color = {1, 0, 0, 1};
    dot.sprite = "rounded";

    GameObject& title = m.CreateObject("Title");
    title.transform().SetParent(&canvas.transform(), false);
    auto& label = title.AddComponent<ui::Text>();
    label.SetLayout({0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0});  // the top left quarter
    label.text = "한국어 中文";
    label.fontSize = 120;

    UiPainter painter(layer);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    // Clearing to black first means a spot the green image fails to cover cannot pass the colour
    // checks below.
    glClear(GL_COLOR_BUFFER_BIT);
    layer.BeginFrame();
    painter.Paint(m);
    layer.EndFrame();
    // Read before the swap, because the content of the back buffer is undefined after it.
    std::vector<uint8_t> rgb = Screenshot::ReadPixels(w, h);
    auto at = [&](int x, int y) {
        // Three bytes a pixel, rows stored one after another. The checks below take row 0 as the
        // top of the window.
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(painter.stats().widgets, 3);
    // The label's glyphs (white, 30 window pixels high) cover part of the top left quarter.
    int white = 0;
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            auto p = at(x, y);
            white += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    EXPECT_GT(white, 100);
    auto topLeft = at(2, 2);
    EXPECT_EQ(topLeft[0], 0);
    EXPECT_GT(topLeft[1], 150);
    // In a 320x180 window this is pixel (280, 157), the middle of the red shape and well away from
    // its rounded corners.
    auto bottomRight = at(w * 7 / 8, h * 7 / 8);
    EXPECT_GT(bottomRight[0], 200);
    EXPECT_LT(bottomRight[1], 50);
    window->Swap();
}

}  // namespace
}  // namespace quillet::render
