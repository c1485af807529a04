/*
 * Checks the performance profile of each platform and the frame counter on screen. The first test
 * calls the Android size calculation with plain numbers. The others use the Device fixture: Make
 * creates a machine for one platform and screen size and has to come first, then StartProfile adds
 * a performance manager and runs the frame in which it applies its settings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DisplaySettings.h"
#include "engine/Machine.h"
#include "engine/ui/Text.h"
#include "game/GameComponents.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/presentation/PerformanceManager.h"
#include "game/presentation/PingFPS.h"

namespace quillet {
namespace {

TEST(Performance, AndroidScreensRenderAt720Or540High) {
    struct Case {
        int w, h;
        bool adjusted;
        int outW, outH;
    };
    // The width follows the height at the same ratio: 2340x1080 becomes 2340 * 720 / 1080 = 1560
    // by 720. A height of exactly 720 goes down to 540. The upright screen is measured by its
    // height as well, which gives 720 * 720 / 1280 = 405. The two lowest heights, 540 and 480, get
    // no new size.
    const Case cases[] = {
        {1920, 1080, true, 1280, 720}, {2340, 1080, true, 1560, 720}, {1280, 720, true, 960, 540},
        {2960, 1440, true, 1480, 720}, {720, 1280, true, 405, 720},   {960, 540, false, 0, 0},
        {800, 480, false, 0, 0},
    };
    for (const Case& c : cases) {
        auto size = PerformanceManager::AndroidResolution(c.w, c.h);
        ASSERT_EQ(size.has_value(), c.adjusted) << c.w << "x" << c.h;
        if (!size) continue;
        EXPECT_EQ(size->width, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(size->height, c.outH) << c.w << "x" << c.h;
    }
}

struct Device : testing::Test {
    std::unique_ptr<Machine> m;
    std::vector<std::string> lines;

    void Make(Platform platform, int w = 1280, int h = 720) {
        MachineConfig c;
        c.device.platform = platform;
        c.device.screenWidth = w;
        c.device.screenHeight = h;
        m = std::make_unique<Machine>(std::move(c));
        // The lines belong to the fixture and not to the machine, so they remain when a later Make
        // replaces the machine, until a test clears them.
        m->log().setSink([this](LogLevel, std::string_view line) { lines.emplace_back(line); });
        RegisterGameComponents(m->content().registry());
    }
    bool Logged(const std::string& text) {
        for (auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    void StartProfile() {
        auto& perf = m->CreateObject("Managers").AddComponent<PerformanceManager>();
        // Three different rates, so the resulting number alone tells which field was used. They
        // are set before the step that applies them.
        perf.editorFPS = 30;
        perf.iosFPS = 45;
        perf.androidFPS = 50;
        m->Step(0.02);
    }
};

TEST_F(Device, EachPlatformGetsItsFrameRateAndOnlyAndroidLosesTheVignette) {
    struct Case {
        Platform platform;
        int fps;
        bool vignette;
    };
    for (Case c : {Case{Platform::Desktop, 30, true}, Case{Platform::IOS, 45, true},
                   Case{Platform::Android, 50, false}}) {
        Make(c.platform, 1920, 1080);
        StartProfile();
        DisplaySettings& display = DisplaySettings::Of(*m);
        EXPECT_EQ(display.targetFrameRate, c.fps) << static_cast<int>(c.platform);
        EXPECT_EQ(PerformanceManager::ShowVignetting(*m), c.vignette)
            << static_cast<int>(c.platform);
        // Only Android changes the rendering size.
        EXPECT_EQ(display.requestedHeight, c.platform == Platform::Android ? 720 : 0);
    }
}

TEST_F(Device, AndroidLogsTheOriginalAndTheAdjustedSizeAndStaysFullScreen) {
    Make(Platform::Android, 2340, 1080);
    StartProfile();
    DisplaySettings& display = DisplaySettings::Of(*m);
    EXPECT_EQ(display.requestedWidth, 1560);
    EXPECT_EQ(display.requestedHeight, 720);
    EXPECT_TRUE(display.fullscreen);
    EXPECT_TRUE(Logged("Original ratio: 2340x1080"));
    EXPECT_TRUE(Logged("Adjusted ratio: 1560x720"));

    // A small screen keeps its size, and says only what it was.
    lines.clear();
    Make(Platform::Android, 960, 540);
    StartProfile();
    EXPECT_EQ(DisplaySettings::Of(*m).requestedWidth, 0);
    EXPECT_TRUE(Logged("Original ratio: 960x540"));
    // This holds only because the lines of the first machine, which include an adjusted size, were
    // cleared above.
    EXPECT_FALSE(Logged("Adjusted ratio"));
}

TEST_F(Device, PingFpsCountsTheFramesOfEachHalfSecond) {
    // These steps are exact in binary, so the frame times add up without rounding and half a
    // second ends right on a frame, after 4, 8 or 16 of them.
    for (double dt : {0.125, 0.0625, 1.0 / 32.0}) {
        Make(Platform::Desktop);
        DisplaySettings::Of(*m).showFps = true;
        GameObject& display = m->CreateObject("Ping FPS");
        auto& text = display.AddComponent<ui::Text>();
        auto& ping = display.AddComponent<PingFPS>();
        std::vector<int> shown;
        for (int frame = 0; frame < static_cast<int>(3.0 / dt); ++frame) {
            int before = ping.m_CurrentFps;
            m->Step(dt);
            // The first value is recorded as it is and later ones only when they change, so the
            // two entries required below prove that the counter moved after its first frame.
            if (ping.m_CurrentFps != before || shown.empty()) shown.push_back(ping.m_CurrentFps);
        }
        const int fps = static_cast<int>(1.0 / dt);
        ASSERT_GE(shown.size(), 2u) << dt;
        EXPECT_EQ(shown.back(), fps) << dt;
        EXPECT_EQ(text.text, std::to_string(fps) + "fps\n0ms");
        // The end of the current period can be at most half a second away from the clock; the tiny
        // extra absorbs rounding.
        EXPECT_NEAR(ping.m_FpsNextPeriod, m->clock().realtimeSinceStartup(), 0.5 + 1e-9);
    }
}

TEST_F(Device, PingFpsShowsOnlyWhenTitleDataOrTheFlagAsks) {
    struct Case {
        Platform platform;
        bool titleData;
        bool flag;
        bool shown;
    };
    // The desktop is not the editor: no counter there either unless asked for.
    for (Case c :
         {Case{Platform::Desktop, false, false, false},
          Case{Platform::Android, false, false, false}, Case{Platform::IOS, false, false, false},
          Case{Platform::Android, true, false, true}, Case{Platform::Desktop, false, true, true},
          Case{Platform::IOS, true, true, true}}) {
        Make(c.platform);
        // Title data and flag are both set before the counter's first frame, in which it decides
        // whether its object stays active.
        m->CreateObject("Managers").AddComponent<ServerNetworkManager>().EditAccount().showFPS =
            c.titleData;
        DisplaySettings::Of(*m).showFps = c.flag;
        GameObject& display = m->CreateObject("Ping FPS");
        display.AddComponent<PingFPS>();
        m->Step(0.02);
        EXPECT_EQ(display.activeSelf(), c.shown)
            << static_cast<int>(c.platform) << c.titleData << c.flag;
    }
}

}  // namespace
}  // namespace quillet
