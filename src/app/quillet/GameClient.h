#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ClientOptions.h"
#include "engine/Log.h"
#include "game/ui/UiScript.h"
#include "server/common/ServerLog.h"

namespace quillet {

class Machine;
struct QuitRequest;
namespace roomd {
class LoopbackRoomHost;
}
namespace render {
class Window;
class SceneRenderer;
class ImGuiLayer;
class UiPainter;
class UiInput;
class InputRouter;
class ClipLibrary;
}  // namespace render

/// The game in a window: one machine with its backend and room service (embedded or real), the
/// window, the renderer, the UI, sound and controls, and the frame loop that ties them.
class GameClient {
public:
    explicit GameClient(ClientOptions options);
    ~GameClient();

    /// Runs until the window closes or the time to quit comes; the process's exit code.
    int Run();

private:
    bool SetUp(std::string& error);
    bool SetUpMachine(std::string& error);
    void Frame(double now, double dt);
    bool TakeScreenshot();
    bool ScreenshotDue(double now);
    void StepScript();
    void ApplyDisplaySettings();

    ClientOptions options_;
    Log prefsLog_;
    server::ServerLog serverLog_;
    // Declared so that they are destroyed in reverse: the GL objects before the window.
    std::unique_ptr<render::Window> window_;
    std::unique_ptr<roomd::LoopbackRoomHost> host_;
    std::unique_ptr<Machine> machine_;
    std::unique_ptr<render::SceneRenderer> scene_;
    std::unique_ptr<render::ImGuiLayer> imgui_;
    std::unique_ptr<render::UiPainter> painter_;
    std::unique_ptr<render::UiInput> uiInput_;
    std::unique_ptr<render::InputRouter> input_;
    bool quit_ = false;
    bool minimised_ = false;
    std::shared_ptr<QuitRequest> quitRequest_;
    bool screenshotTaken_ = false;
    bool screenshotFailed_ = false;
    std::optional<double> whenShownSince_;
    std::optional<UiScript> script_;
    bool scriptFailed_ = false;
    uint64_t framesRendered_ = 0;
    int appliedWidth_ = 0, appliedHeight_ = 0;
    double lastNow_ = 0;
};

}  // namespace quillet
