// Frames per second of the 3D renderer for a full io room: one client machine (its hero played by
// the autoplay driver, seven bots) on the loopback room server with the in-process backend,
// stepped into the fight, then drawn at 1280x720 for --seconds. Under the DISPLAY there is, or an
// Xvfb of its own when there is none. Run by hand; the figures go to stdout.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include <fmt/format.h>
#include <valgrind/callgrind.h>
#include <CLI/CLI.hpp>

#include "app/common/BackendChoice.h"
#include "engine/Machine.h"
#include "game/GameComponents.h"
#include "game/ai/AutoplayDriver.h"
#include "game/character/CharacterState.h"
#include "game/flow/MatchRequest.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/match/TimeController.h"
#include "game/outgame/HeadlessOutgameUi.h"
#include "render/GameCollectors.h"
#include "render/SceneRenderer.h"
#include "render/Screenshot.h"
#include "render/Window.h"
#include "render/ui/ImGuiLayer.h"
#include "render/ui/UiPainter.h"
#include "server/backend/inprocess/InProcessBackend.h"
#include "server/common/ServerLog.h"
#include "server/room/LoopbackRoomHost.h"
#include "services/room/RoomClient.h"
#include "support/XvfbDisplay.h"

using namespace quillet;

namespace {

// Game time per step. It is fixed, so the match advances equally per frame however long a frame
// takes to draw.
constexpr double kFrame = 1.0 / 30.0;

// Adds one for each character that is active and enabled; others stay in the scene but are not
// counted.
int CountCharacters(Machine& m) {
    int n = 0;
    for (auto* c : m.scenes().FindObjectsOfType<CharacterState>()) n += c->isActiveAndEnabled();
    return n;
}

// Out of line, so that bench/render-cost reads each one's instructions from callgrind.
[[gnu::noinline]] void DrawScene(render::SceneRenderer& renderer, Machine& m, double time, int w,
                                 int h) {
    // OpenGL only queues the work here. glFinish waits until it is done, so the caller's clocks
    // cover the drawing itself and nothing spills into the UI's share.
    renderer.Render(m, time, w, h);
    glFinish();
}

// The counterpart of DrawScene for the canvases. It must come after it, since the UI is painted
// over the finished scene.
[[gnu::noinline]] void DrawUi(render::ImGuiLayer& imgui, render::UiPainter& painter, Machine& m) {
    imgui.BeginFrame();
    painter.Paint(m);
    imgui.EndFrame();
    glFinish();
}

}  // namespace

// Runs in stages: window and renderer, then server, backend and machine, then the match up to the
// fight, then warm-up and measured frames. Exit code 2 means the set-up failed; 1 means that the
// fight was not reached, the screenshot failed or no frame was drawn.
int main(int argc, char** argv) {
    CLI::App app{"render-fps: frames per second of the scene renderer in a full io room"};
    double seconds = 10;
    double fightSeconds = 5;
    int width = 1280, height = 720;
    bool noShadows = false;
    // Taken from a default-constructed options object, so the tool follows the renderer's own
    // default.
    int shadowMap = render::SceneRendererOptions{}.shadowMapSize;
    bool noFigures = false;
    bool noUi = false;
    std::string screenshot;
    uint64_t seed = 1;
    app.add_option("--seconds", seconds, "how long to draw (wall clock)")
        ->check(CLI::PositiveNumber);
    int frameCount = 0;
    app.add_option("--frames", frameCount, "draw this many frames instead (0: by --seconds)")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--fight-seconds", fightSeconds, "game seconds into the fight before drawing")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--width", width)->check(CLI::Range(16, 8192));
    app.add_option("--height", height)->check(CLI::Range(16, 8192));
    app.add_flag("--no-shadows", noShadows, "draw without the shadow map");
    app.add_option("--shadow-map", shadowMap, "shadow map size in texels")
        ->check(CLI::Range(64, 8192));
    app.add_flag("--no-figures", noFigures,
                 "leave out what the game adds to the scene (figures, bolts, dressing, effects)");
    app.add_flag("--no-ui", noUi, "leave the canvases (HUD) out");
    app.add_option("--screenshot", screenshot, "write the last frame to this PNG");
    app.add_option("--seed", seed);
    int warmupFrames = 10;
    long sceneMaxPixels = -1;
    app.add_option("--scene-max-pixels", sceneMaxPixels,
                   "most pixels of the 3D picture before it is scaled up (0: none; default: "
                   "content/render/materials.json)");
    app.add_option("--warmup-frames", warmupFrames, "frames drawn before the clock starts")
        ->check(CLI::Range(0, 10000));
    CLI11_PARSE(app, argc, argv);

    // Declared before the window, so it is destroyed after it and the display outlives what is
    // drawn on it.
    std::unique_ptr<test::XvfbDisplay> xvfb;
    if (!std::getenv("DISPLAY")) {
        xvfb = std::make_unique<test::XvfbDisplay>();
        if (!xvfb->ok()) {
            fmt::print(stderr, "render-fps: no display: {}\n", xvfb->error());
            return 2;
        }
    }
    // Read only now, after a virtual display may have been started. It can still be null, which
    // the report prints as "?".
    const char* display = std::getenv("DISPLAY");
    render::WindowOptions options;
    options.width = width;
    options.height = height;
    options.resizable = false;
    // With vsync a swap would wait for the screen's refresh and cap the frame rate being measured.
    options.vsync = false;
    options.title = "Quillet render-fps";
    std::string error;
    auto window = render::Window::Create(options, &error);
    if (!window) {
        fmt::print(stderr, "render-fps: {}\n", error);
        return 2;
    }
    render::SceneRendererOptions rendererOptions;
    rendererOptions.shadows = !noShadows;
    rendererOptions.shadowMapSize = shadowMap;
    rendererOptions.sceneMaxPixels = sceneMaxPixels;
    auto renderer = render::SceneRenderer::Create(&error, rendererOptions);
    if (!renderer) {
        fmt::print(stderr, "render-fps: {}\n", error);
        return 2;
    }
    if (!noFigures) render::AddGameCollectors(*renderer);
    render::ImGuiLayer imgui;
    bool ui = !noUi;
    // A failing UI isn't fatal: the run goes on without it, and the report then says "ui off" with
    // 0 ms for its share.
    if (ui && !imgui.Init(*window, &error)) {
        fmt::print(stderr, "render-fps: drawing without the UI: {}\n", error);
        ui = false;
    }
    render::UiPainter painter(imgui);

    // One client on the loopback room server and the in-process backend, as quillet-sim runs it.
    server::ServerLog serverLog(server::LogLevel::Warning);
    // The host and the backend are declared before the machine that uses them, so they are
    // destroyed after it.
    roomd::LoopbackRoomHost host(roomd::ServerOptions{}, roomd::LoopbackOptions{}, serverLog);
    backendd::InProcessServerConfig backendConfig;
    backendConfig.randomSeed = seed;
    auto created = backendd::InProcessServer::Create(backendConfig);
    if (auto* e = std::get_if<std::string>(&created)) {
        fmt::print(stderr, "render-fps: backend: {}\n", *e);
        return 2;
    }
    auto backend = std::move(std::get<std::unique_ptr<backendd::InProcessServer>>(created));

    // The window may have received another size than the one asked for. This actual size goes to
    // the machine, the renderer, the screenshot and the report.
    auto [dw, dh] = window->drawableSize();
    MachineConfig config;
    config.seed = seed;
    config.logLevel = LogLevel::Warning;
    config.device.uniqueId = "render-fps";
    config.device.screenWidth = dw;
    config.device.screenHeight = dh;
    Machine m(std::move(config));
    RegisterGameComponents(m.content().registry());
    m.services().Own<RoomService>(std::make_shared<RoomClient>(m, host.CreateClient()));
    auto bound = BackendChoice::AttachShared(
        m, *backend, DataPaths(std::filesystem::temp_directory_path() / "quillet-render-fps"));
    if (!bound.ok()) {
        fmt::print(stderr, "render-fps: backend binding: {}\n", bound.message);
        return 2;
    }
    auto request = std::make_shared<MatchRequest>();
    request->mode = GameplayModeType::F4A_IO;
    request->nickname = "Bench";
    m.services().Own<MatchRequest>(request);
    // A fresh data folder: the lobby's sign-in question is answered as a guest, as quillet-sim
    // does.
    m.services().Own<HeadlessAnswers>(
        std::make_shared<HeadlessAnswers>(HeadlessAnswers{"none", "guest"}));
    AutoplayDriver::Attach(m);
    // Loaded last, so the scene starts with the components, services, match request and autoplay
    // driver already in place.
    m.scenes().LoadScene("Outgame");

    double now = 0;
    // Advances game time by one frame: the room server first, then the client. The address is
    // checked at every step because the network manager may not exist yet, and it is filled in
    // only while empty.
    auto step = [&] {
        now += kFrame;
        host.Step(now);
        if (auto* net = RealtimeNetworkManager::Instance(m); net && net->serverAddress.empty())
            net->serverAddress = "loopback";
        m.Step(kFrame);
    };
    double fightStart = -1;
    // Bounded by game time, not wall time: 600 seconds are about 18000 steps, so a match that
    // never starts can't hang the tool.
    while (now < 600) {
        step();
        auto* timer = TimeController::Instance(m);
        // Set once, at the first step seen in the fight. With the default of 5 seconds the loop
        // then goes on for about 150 more steps.
        if (fightStart < 0 && timer && timer->timerMode == TimerModeType::FIGHTING)
            fightStart = now;
        if (fightStart >= 0 && now - fightStart >= fightSeconds) break;
    }
    if (fightStart < 0) {
        fmt::print(stderr, "render-fps: the match did not reach the fight in {:.0f} game seconds\n",
                   now);
        return 1;
    }

    // Draw: each frame steps the game by one frame too, so the picture moves as in play; the
    // renderer's share and the UI's (each finished on the GPU) are the figures reported.
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    };
    // A few frames first: the driver builds its shader variants on first use.
    for (int i = 0; i < warmupFrames; ++i) {
        // Events are taken off the queue and dropped, because the tool reacts to no input; polling
        // also keeps the window responsive to the system.
        for (SDL_Event e; SDL_PollEvent(&e);) {
        }
        // The game steps during warm-up as well, so more warm-up frames also mean that measuring
        // starts later in the fight.
        step();
        renderer->Render(m, 0.0, dw, dh);
        if (ui) {
            imgui.BeginFrame();
            painter.Paint(m);
            imgui.EndFrame();
        }
        glFinish();
        window->Swap();
    }
    // CPU seconds of the whole process (the driver's rasteriser threads included): on a shared
    // machine they move much less with the load than the wall clock does.
    auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
    };
    const bool underCallgrind = RUNNING_ON_VALGRIND;
    // Switched on only here, so callgrind, when started with instrumentation off, leaves out the
    // set-up, the approach to the fight and the warm-up.
    if (underCallgrind) CALLGRIND_START_INSTRUMENTATION;
    auto start = Clock::now();
    double renderSeconds = 0, uiSeconds = 0, collectMs = 0, renderCpu = 0, uiCpu = 0;
    int frames = 0;
    render::RenderStats last;
    // With --frames the amount of work is fixed however slow the machine is; otherwise the wall
    // clock decides and the number of frames varies.
    auto more = [&](int drawn) {
        return frameCount > 0 ? drawn < frameCount : since(start) < seconds;
    };
    while (more(frames)) {
        for (SDL_Event e; SDL_PollEvent(&e);) {
        }
        // Outside the timed spans: the game logic lowers frame_fps but not render_fps or
        // with_ui_fps.
        step();
        auto before = Clock::now();
        double cpuBefore = cpuNow();
        // With --frames the picture's time comes from the frame number, frame 30 being at 1
        // second, so it doesn't depend on the machine's speed.
        DrawScene(*renderer, m, frameCount > 0 ? frames * kFrame : since(start), dw, dh);
        renderSeconds += since(before);
        renderCpu += cpuNow() - cpuBefore;
        last = renderer->stats();
        // Already in milliseconds, unlike the other sums, which is why the report doesn't multiply
        // it by 1000.
        collectMs += last.collectMs;
        if (ui) {
            auto uiStart = Clock::now();
            double cpuBefore = cpuNow();
            DrawUi(imgui, painter, m);
            uiSeconds += since(uiStart);
            uiCpu += cpuNow() - cpuBefore;
        }
        ++frames;
        // A swap leaves the back buffer's content undefined, so a wanted screenshot has to be read
        // before it.
        if (!screenshot.empty() && !more(frames)) break;
        window->Swap();
    }
    // Taken before the PNG is written, so that saving it doesn't count.
    double wall = since(start);
    if (underCallgrind) CALLGRIND_STOP_INSTRUMENTATION;
    if (!screenshot.empty() && !render::Screenshot::WritePng(screenshot, dw, dh, &error)) {
        fmt::print(stderr, "render-fps: {}\n", error);
        return 1;
    }
    const char* glRenderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    fmt::print(
        "display {} ({}), {}x{} (3D at {}x{}), shadows {}, characters {}, ui {} ({} canvases, {} "
        "widgets)\n",
        display ? display : "?", glRenderer ? glRenderer : "?", dw, dh, last.sceneWidth,
        last.sceneHeight, noShadows ? std::string("off") : fmt::format("{0}x{0}", shadowMap),
        CountCharacters(m), ui ? "on" : "off", painter.stats().canvases, painter.stats().widgets);
    auto perFrame = [&](double total) { return total / std::max(frames, 1); };
    // 300 frames with 2 s of rendering and 1 s of UI give 150 and 100 fps. frame_fps divides by
    // the whole loop's time, with game steps and swaps in it. The lower bound of 1e-9 avoids a
    // division by zero.
    fmt::print("frames {}  render_fps {:.1f}  with_ui_fps {:.1f}  frame_fps {:.1f}\n", frames,
               frames / std::max(renderSeconds, 1e-9),
               frames / std::max(renderSeconds + uiSeconds, 1e-9), frames / std::max(wall, 1e-9));
    fmt::print("render_ms {:.2f}  ui_ms {:.2f}  collect_ms {:.2f}\n",
               1000 * perFrame(renderSeconds), 1000 * perFrame(uiSeconds), perFrame(collectMs));
    fmt::print("render_cpu_ms {:.2f}  ui_cpu_ms {:.2f}\n", 1000 * perFrame(renderCpu),
               1000 * perFrame(uiCpu));
    // These are the counts of the last frame drawn, not averages.
    fmt::print(
        "draw_calls {}  items {}  transparent {}  shadow_casters {}  culled {}  ribbons {}  "
        "sprites {}  lights {}  coarse {}  vignette {}\n",
        last.drawCalls, last.items, last.transparent, last.shadowCasters, last.culled, last.ribbons,
        last.sprites, last.lights, last.coarse, last.vignette ? "on" : "off");
    // A very short --seconds can run out before the first frame; the figures are then empty, and
    // the exit code says so.
    return frames > 0 ? 0 : 1;
}
