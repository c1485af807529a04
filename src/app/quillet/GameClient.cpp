/*
 * Builds the windowed game and drives it frame by frame. Run loads the optional UI script and
 * calls SetUp, which makes the window, UI, renderer and input and ends in SetUpMachine, where the
 * machine gets its configuration, its services and its first scene. The loop then calls Frame,
 * which feeds events and settings to the machine, steps it, draws the world and the UI, and takes
 * pictures before the buffers swap. Whatever ends the loop does so by setting quit_, and the exit
 * code comes from the screenshot and script flags.
 */
#include "GameClient.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "BuildPaths.h"
#include "app/buildinfo/BuildNumber.h"
#include "app/common/BackendChoice.h"
#include "engine/DataPaths.h"
#include "engine/DisplaySettings.h"
#include "engine/JsonFilePrefs.h"
#include "engine/Machine.h"
#include "engine/ScreenCapture.h"
#include "engine/VibrationDevice.h"
#include "game/GameComponents.h"
#include "game/ai/AutoplayDriver.h"
#include "game/flow/BuildIdentity.h"
#include "game/flow/MatchRequest.h"
#include "game/flow/QuitRequest.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/match/TimeController.h"
#include "game/outgame/HeadlessOutgameUi.h"
#include "game/outgame/PageOpen.h"
#include "game/presentation/HouseAdverts.h"
#include "game/presentation/StudioController.h"
#include "render/GameCollectors.h"
#include "render/SceneRenderer.h"
#include "render/Screenshot.h"
#include "render/Window.h"
#include "render/audio/AudioListenerSync.h"
#include "render/audio/ClipLibrary.h"
#include "render/audio/SdlAudioDevice.h"
#include "render/input/InputRouter.h"
#include "render/ui/ImGuiLayer.h"
#include "render/ui/UiInput.h"
#include "render/ui/UiPainter.h"
#include "server/room/LoopbackRoomHost.h"
#include "services/room/EnetClientTransport.h"
#include "services/room/RoomClient.h"
#include "services/social/LocalGamesService.h"

namespace quillet {

namespace {

/// This installation's device identifier: made once, then kept in the data folder, so the guest
/// account stays the same from one start to the next.
std::string DeviceId(const DataPaths& paths) {
    auto file = paths.File("device_id");
    if (file.ok()) {
        std::ifstream in(file.path);
        std::string id;
        // Only a first word of 16 to 64 characters is accepted; an empty or cut-off file falls
        // through and is overwritten with a new identifier.
        if (in >> id && id.size() >= 16 && id.size() <= 64) return id;
    }
    std::random_device rd;
    // Four values of eight hex digits make 32 characters, which passes the length check above at
    // the next start.
    std::string id = fmt::format("{:08x}{:08x}{:08x}{:08x}", rd(), rd(), rd(), rd());
    // Without a usable path the new identifier still serves this run, but the next start makes
    // another.
    if (file.ok()) std::ofstream(file.path) << id << "\n";
    return id;
}

/// Pictures of the world for the game code that saves them (the studio tool). It asks during
/// the machine's step, before the frame is drawn, so the picture is drawn on the spot.
class WindowCapture final : public ScreenCapture {
public:
    using Draw = std::function<bool(const std::string& path, std::string* error)>;
    explicit WindowCapture(Draw draw) : draw_(std::move(draw)) {}
    bool Capture(const std::string& path, std::string* error) override {
        return draw_(path, error);
    }

private:
    Draw draw_;
};

/// The desktop's vibration: a gamepad's motor, when the pad used last has one. The game asks
/// only when the vibration option is on; it is counted either way.
class PadVibration final : public VibrationDevice {
public:
    explicit PadVibration(std::function<bool()> rumble) : rumble_(std::move(rumble)) {}
    void Vibrate() override {
        VibrationDevice::Vibrate();
        // The result is dropped: the callback returns false when there is no input router, and the
        // game has nothing to do about it.
        rumble_();
    }

private:
    std::function<bool()> rumble_;
};

}  // namespace

// Nothing is opened here; SetUp does that from Run, where a failure can become an exit code.
GameClient::GameClient(ClientOptions options)
    : options_(std::move(options)), serverLog_(server::LogLevel::Warning) {}

GameClient::~GameClient() {
    // The machine's objects go before the UI and GL state that may still point into them.
    input_.reset();
    uiInput_.reset();
    painter_.reset();
    scene_.reset();
    machine_.reset();
    // host_ and window_ are left to member destruction, which runs in reverse order of
    // declaration. The host so outlives the machine, whose RoomClient holds a transport the host
    // made, and the window goes after both.
    imgui_.reset();
}

// Needs window_ and scene_ from SetUp: the drawable size goes into the device information, and the
// capture service draws with the renderer. On false, error says which part failed.
bool GameClient::SetUpMachine(std::string& error) {
    DataPaths paths(options_.dataDir);
    auto folder = paths.Folder();
    if (!folder.ok()) {
        error = "data folder: " + folder.message;
        return false;
    }
    MachineConfig config;
    // A given seed may use all 64 bits; otherwise each start draws a new one.
    config.seed = options_.seed ? *options_.seed : std::random_device{}();
    config.logLevel = options_.logLevel;
    if (!options_.contentDir.empty()) config.contentRoots = {options_.contentDir};
    if (auto prefs = paths.File("prefs.json"); prefs.ok())
        config.prefs = std::make_unique<JsonFilePrefs>(prefs.path, prefsLog_);
    config.device.uniqueId = DeviceId(paths);
    // A map's navigation mesh is baked the first time its geometry is met, then read back.
    if (auto caches = DataPaths::CacheFolder(); !caches.empty())
        config.navMeshCache = std::make_shared<NavMeshBakeCache>(caches / "navmesh");
    config.device.platform = options_.platform;
    config.device.model = options_.platform == Platform::Desktop ? "Desktop" : "Phone";
    // Only the start of LANG counts, so "ko_KR.UTF-8" gives "ko" and "zh_CN.UTF-8" gives "zh-CHS".
    // Other values, or none, leave the configuration's default language.
    if (const char* lang = std::getenv("LANG"); lang && std::string_view(lang).starts_with("ko"))
        config.device.language = "ko";
    else if (lang && std::string_view(lang).starts_with("zh"))
        config.device.language = "zh-CHS";
    auto [w, h] = window_->drawableSize();
    config.device.screenWidth = w;
    config.device.screenHeight = h;
    // A copy, because the fallback folder is meant for the sound clips alone: config.contentRoots
    // stays empty when no content folder was given.
    std::vector<std::filesystem::path> roots = config.contentRoots;
    if (roots.empty()) roots = {QUILLET_CONTENT_DIR};
    std::string audioNote;
    auto clips = render::ClipLibrary::FromContent(roots, &audioNote);
    if (!audioNote.empty()) std::fprintf(stderr, "quillet: sounds: %s\n", audioNote.c_str());
    // The string serves two calls; without clearing it, a note about the clips could be printed
    // again as one about the device.
    audioNote.clear();
    config.audioDevice = render::SdlAudioDevice::Open(clips, &audioNote);
    if (!audioNote.empty()) std::fprintf(stderr, "quillet: %s\n", audioNote.c_str());

    machine_ = std::make_unique<Machine>(std::move(config));
    Machine& m = *machine_;
    // The registration and the services below come before LoadScene, so the first scene starts
    // with them in place.
    RegisterGameComponents(m.content().registry());
    m.services().Own<BuildIdentity>(std::make_shared<BuildIdentity>(BuildIdentity{BuildNumber()}));
    DisplaySettings::Of(m).fullscreen = options_.fullscreen;
    DisplaySettings::Of(m).showFps = options_.showFps;
    // The lambda looks input_ up at each call instead of keeping a pointer, because the destructor
    // resets input_ while the machine still holds this service.
    m.services().Own<VibrationDevice>(
        std::make_shared<PadVibration>([this] { return input_ && input_->Rumble(250); }));
    m.services().Own<ScreenCapture>(
        std::make_shared<WindowCapture>([this](const std::string& path, std::string* error) {
            auto [w, h] = window_->drawableSize();
            // Uses the time Frame stored before the step. Only the scene is drawn, without the UI,
            // and Frame draws the whole picture again after the step.
            scene_->Render(*machine_, lastNow_, w, h);
            return render::Screenshot::WritePng(path, w, h, error);
        }));
    if (options_.studio || options_.studioCaptureAll) {
        if (options_.studioCaptureAll) {
            auto batch = std::make_shared<StudioBatch>();
            batch->captureAll = true;
            m.services().Own<StudioBatch>(batch);
            // Only the capture batch gets a quit request. In a plain studio run quitRequest_ stays
            // null, which is why Frame tests it before reading.
            quitRequest_ = std::make_shared<QuitRequest>();
            m.services().Own<QuitRequest>(quitRequest_);
        }
        m.scenes().LoadScene("Studio");
        // The studio returns before the room service, backend, adverts and match request are set
        // up, so code that runs there can't count on them.
        return true;
    }

    std::unique_ptr<room::ClientTransport> transport;
    if (options_.room == "embedded") {
        host_ = std::make_unique<roomd::LoopbackRoomHost>(roomd::ServerOptions{},
                                                          roomd::LoopbackOptions{}, serverLog_);
        transport = host_->CreateClient();
    } else {
        // Every value but "embedded" takes the network transport, "region" included; Frame fills
        // in the address later where one was given.
        transport = std::make_unique<room::EnetClientTransport>();
    }
    m.services().Own<RoomService>(std::make_shared<RoomClient>(m, std::move(transport)));

    BackendChoiceConfig backend;
    backend.backend = options_.backend;
    backend.dataPaths = paths;
    auto bound = BackendChoice::Attach(m, backend);
    if (!bound.ok()) {
        error = "backend: " + bound.message;
        return false;
    }

    // The device's games service: the player's identity and achievements in the data folder.
    if (options_.gamesService)
        m.services().Own<social::GamesService>(std::make_shared<social::LocalGamesService>(paths));
    HouseAdverts::Install(m, options_.adverts);
    m.services().Own<PageBrowser>(std::make_shared<ExternalBrowser>());
    quitRequest_ = std::make_shared<QuitRequest>();
    m.services().Own<QuitRequest>(quitRequest_);

    auto request = std::make_shared<MatchRequest>();
    // INT_MAX leaves the number of matches without a practical limit.
    request->matchesLeft = INT_MAX;
    request->nickname = options_.nickname;
    request->holdAfterMatch = true;
    // A match asked for on the command line skips the lobby's questions: a first start plays
    // as a guest; alerts still wait for the player.
    if (options_.quickPlay || !options_.privateRoom.empty())
        m.services().Own<HeadlessAnswers>(
            std::make_shared<HeadlessAnswers>(HeadlessAnswers{"none", "guest"}));
    // Quick play wins when a private room was named as well; the room and its create flag are then
    // ignored.
    if (options_.quickPlay) {
        request->mode = *options_.quickPlay;
    } else if (!options_.privateRoom.empty()) {
        request->privateRoom = options_.privateRoom;
        request->create = options_.createPrivate;
    } else {
        request->hold = true;  // the lobby screen starts the match
    }
    m.services().Own<MatchRequest>(request);
    if (options_.autoplay) {
        AutoplayDriver& driver = AutoplayDriver::Attach(m);
        driver.ioRevives = options_.ioRevives;
        driver.scriptedDeaths = options_.ioDeaths;
    }
    // Loaded last, once the match request and the autoplay driver are attached.
    m.scenes().LoadScene("Outgame");
    return true;
}

// The order matters: ImGui needs the window and its GL context, the painter needs ImGui, and
// SetUpMachine needs the window and the renderer. After a failure, the parts already made stay
// until the destructor.
bool GameClient::SetUp(std::string& error) {
    render::WindowOptions wo;
    wo.width = options_.width;
    wo.height = options_.height;
    wo.fullscreen = options_.fullscreen;
    wo.title = options_.studio || options_.studioCaptureAll ? "Quillet studio" : "Quillet";
    window_ = render::Window::Create(wo, &error);
    if (!window_) return false;
    imgui_ = std::make_unique<render::ImGuiLayer>();
    if (!imgui_->Init(window_->sdl(), window_->gl(), &error)) return false;
    for (auto& w : imgui_->warnings()) std::fprintf(stderr, "quillet: %s\n", w.c_str());
    scene_ = render::SceneRenderer::Create(&error);
    if (!scene_) return false;
    render::AddGameCollectors(*scene_);
    painter_ = std::make_unique<render::UiPainter>(*imgui_);
    uiInput_ = std::make_unique<render::UiInput>(window_->sdl());
    render::ControlSettings controls;
    controls.steerHero = !options_.autoplay;  // the computer plays: the player only watches
    input_ = std::make_unique<render::InputRouter>(controls);
    std::string padNote;
    // Missing gamepad support doesn't stop the start; it is only reported when a reason was given.
    if (!input_->EnableGamepads(&padNote) && !padNote.empty())
        std::fprintf(stderr, "quillet: gamepads: %s\n", padNote.c_str());
    return SetUpMachine(error);
}

// Runs one frame: now is the time in seconds since the loop began, dt the capped time since the
// last frame.
void GameClient::Frame(double now, double dt) {
    Machine& m = *machine_;
    // Stored before the step, because a capture asked for during m.Step draws with it.
    lastNow_ = now;
    SDL_Event e;
    // Read once, so the machine and the renderer work with the same size for the whole frame.
    auto [w, h] = window_->drawableSize();
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) quit_ = true;
        // Minimised is the desktop's background; a focus change is not.
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_MINIMIZED &&
            !minimised_) {
            minimised_ = true;
            m.SetApplicationPaused(true);
        } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_RESTORED &&
                   minimised_) {
            // SDL also reports a restore when a maximised window returns to its normal size;
            // minimised_ keeps that from resuming a game that was never paused.
            minimised_ = false;
            m.SetApplicationPaused(false);
        }
        imgui_->ProcessEvent(e);
        // ImGui sees every event, but one the game's UI handles stops here, so a press on a button
        // doesn't also reach the hero's controls.
        if (uiInput_->HandleEvent(m, e)) continue;
        input_->HandleEvent(e);
    }
    m.device().screenWidth = w;
    m.device().screenHeight = h;
    // Stepped ahead of the machine, so the host's work for this frame is done when the game runs.
    if (host_) host_->Step(now);
    // Looked up each frame, as the manager may not exist yet. Only an empty address is filled, so
    // one already set is kept, and "region" leaves it empty for the game to choose.
    if (auto* net = RealtimeNetworkManager::Instance(m);
        net && net->serverAddress.empty() && options_.room != "region")
        net->serverAddress = options_.room == "embedded" ? "loopback" : options_.room;
    ApplyDisplaySettings();
    if (options_.fightSeconds)
        if (auto* t = TimeController::Instance(m)) {
            t->rumbleFightTime = t->ioFightTime = *options_.fightSeconds;
            // Half the fight at most: 30 seconds cap the margin at 15, and 9 cap it at 4 by
            // integer division. Because min never raises it, repeating this each frame does no
            // harm.
            t->roomClosingMargin = std::min(t->roomClosingMargin, *options_.fightSeconds / 2);
        }
    // Applied before the step so that input acts in the frame it arrived in; the audio listener is
    // synced afterwards, from the state the step left.
    input_->Apply(m);
    m.Step(dt);
    render::AudioListenerSync::Apply(m);

    scene_->Render(m, now, w, h);
    imgui_->BeginFrame();
    painter_->Paint(m);
    input_->Paint();
    imgui_->EndFrame();
    ++framesRendered_;
    if (!options_.screenshot.empty() && !screenshotTaken_ && ScreenshotDue(now)) {
        // Set before the attempt, so a failed picture isn't tried again. The picture is taken
        // before Swap, while the finished frame is still in the back buffer.
        screenshotTaken_ = true;
        screenshotFailed_ = !TakeScreenshot();
        if (screenshotFailed_) quit_ = true;
    }
    // Also before Swap, since a script may take screenshots of this frame.
    StepScript();
    if (quitRequest_ && quitRequest_->requested) quit_ = true;
    window_->Swap();
}

bool GameClient::ScreenshotDue(double now) {
    if (options_.screenshotWhen.empty()) return now >= options_.screenshotAfter;
    if (!UiScript::Settled(*machine_, options_.screenshotWhen)) {
        // The object must stay settled without a break. With a hold of 1.5, settling at 10.0 makes
        // the picture due at 11.5, but a disturbance at 11.0 starts the count again.
        whenShownSince_.reset();
        return false;
    }
    if (!whenShownSince_) whenShownSince_ = now;
    return now - *whenShownSince_ >= options_.screenshotHold;
}

// A script that finishes doesn't end the run by itself; only a failure or its own quit request
// does.
void GameClient::StepScript() {
    if (!script_ || script_->status() != UiScript::Status::Running) return;
    auto status = script_->Step(*machine_);
    if (status == UiScript::Status::Failed) {
        std::fprintf(stderr, "quillet: ui script %s: %s\n", options_.uiScript.c_str(),
                     script_->error().c_str());
        scriptFailed_ = true;
        quit_ = true;
    } else if (script_->quitRequested()) {
        quit_ = true;
    }
}

void GameClient::ApplyDisplaySettings() {
    DisplaySettings& d = DisplaySettings::Of(*machine_);
    // A rendering resolution the performance settings asked for (the phone profiles) sizes the
    // window once; afterwards the player may resize it freely.
    if (d.requestedWidth > 0 && d.requestedHeight > 0 &&
        (d.requestedWidth != appliedWidth_ || d.requestedHeight != appliedHeight_)) {
        // Remembered even in fullscreen, where the window isn't resized, so each requested size is
        // dealt with once. The same request in later frames then leaves the player's own resizing
        // alone.
        appliedWidth_ = d.requestedWidth;
        appliedHeight_ = d.requestedHeight;
        if (!d.fullscreen) SDL_SetWindowSize(window_->sdl(), appliedWidth_, appliedHeight_);
    }
}

bool GameClient::TakeScreenshot() {
    auto [w, h] = window_->drawableSize();
    std::string error;
    if (!render::Screenshot::WritePng(options_.screenshot, w, h, &error)) {
        std::fprintf(stderr, "quillet: screenshot %s: %s\n", options_.screenshot.c_str(),
                     error.c_str());
        return false;
    }
    std::printf("quillet: screenshot %s after %llu frames\n", options_.screenshot.c_str(),
                static_cast<unsigned long long>(framesRendered_));
    // Flushed so that a program reading the output through a pipe sees the line while the game
    // still runs.
    std::fflush(stdout);
    return true;
}

// Returns 0 for a good run, 1 when setup, the screenshot or the script failed, and 2 when the
// script can't be loaded.
int GameClient::Run() {
    std::string error;
    if (!options_.uiScript.empty()) {
        // Loaded before SetUp, so a bad script ends the process before a window opens.
        script_ = UiScript::Load(options_.uiScript, &error);
        if (!script_) {
            std::fprintf(stderr, "quillet: ui script %s\n", error.c_str());
            return 2;
        }
        // Pictures taken by the script don't set screenshotTaken_, so they don't stand in for the
        // one asked for in the options.
        script_->takeScreenshot = [this](const std::string& path, std::string* why) {
            auto [w, h] = window_->drawableSize();
            if (!render::Screenshot::WritePng(path, w, h, why)) return false;
            std::printf("quillet: screenshot %s\n", path.c_str());
            std::fflush(stdout);
            return true;
        };
    }
    if (!SetUp(error)) {
        std::fprintf(stderr, "quillet: %s\n", error.c_str());
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    // Started after SetUp, so loading time doesn't count towards screenshotAfter or quitAfter.
    auto start = Clock::now();
    auto last = start;
    while (!quit_) {
        auto t = Clock::now();
        // Runs on through a stall while dt is cut: after two seconds' standstill now is two
        // seconds further, but the game gets 0.1.
        double now = std::chrono::duration<double>(t - start).count();
        // A long stall (a dragged window, a debugger) is not a jump in the game.
        double dt = std::min(std::chrono::duration<double>(t - last).count(), 0.1);
        last = t;
        Frame(now, dt);
        if (options_.quitAfter && now >= *options_.quitAfter) quit_ = true;
        if (machine_->quitRequested()) quit_ = true;
        // The frame-rate target the performance settings chose.
        auto* display = machine_->services().Get<DisplaySettings>();
        // Without display settings, or with a target of zero or less, the loop runs at 60.
        int fps = display && display->targetFrameRate > 0 ? display->targetFrameRate : 60;
        // The deadline counts from the frame's start, so its work is included: at 60 frames a
        // second, 10 ms of work leave about 6.7 ms of sleep. A late frame doesn't wait.
        if (fps > 0) std::this_thread::sleep_until(t + std::chrono::duration<double>(1.0 / fps));
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("quillet: rendered %llu frames in %.1f s\n",
                static_cast<unsigned long long>(framesRendered_), seconds);
    if (screenshotFailed_ || scriptFailed_) return 1;
    // A run that ends before its picture counts as failed, so a calling script doesn't look for a
    // file that was never written.
    if (!options_.screenshot.empty() && !screenshotTaken_) {
        std::fprintf(stderr, "quillet: quit before the screenshot was due\n");
        return 1;
    }
    return 0;
}

}  // namespace quillet
