#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "render/input/Gamepads.h"
#include "render/input/MouseAimSolver.h"
#include "render/input/TouchControlsPainter.h"
#include "render/input/VirtualJoystick.h"

namespace quillet {
class Machine;
}

namespace quillet::render {

/// How the window's controls feel; sizes are shares of the screen so they suit any window.
struct ControlSettings {
    /// The on-screen joysticks' radius, as a share of the screen's shorter side.
    float joystickRadius = 0.12f;
    /// Share of the radius (on-screen joysticks) or of full deflection (gamepad sticks).
    float joystickDeadZone = 0.12f;
    float gamepadDeadZone = 0.2f;
    /// A trigger pulled further than this (0..1) fires.
    float triggerThreshold = 0.5f;
    /// A pointer closer than this (screen points) to the hero gives no aim (the hero faces where
    /// it runs).
    float mouseAimDeadZone = 6.0f;
    /// The on-screen fire button: centre as shares of width and height, radius as a share of the
    /// shorter side.
    Vec2 fireButtonCentre{0.9f, 0.8f};
    float fireButtonRadius = 0.07f;
    /// False while the computer plays the hero (autoplay): the devices still give their keys and
    /// the back key, but never move, aim or fire, or a resting mouse pointer would hold the aim.
    bool steerHero = true;
    /// The lobby's scene: no sticks are drawn over its screens (empty: drawn everywhere).
    std::string lobbyScene = "Outgame";
};

/// Turns the window's input into the machine's virtual input: keyboard (WASD and arrows move,
/// named keys, Escape is the back key), mouse (the pointer aims from the local hero, the left
/// button fires), gamepads (left stick moves, right stick aims, right trigger or A fires, B or
/// Back is the back key; hot-plugged) and two on-screen joysticks for touch, or for the mouse
/// on a phone (the left half moves, the right half aims and fires while held) with a fire
/// button. The most recently used device leads moving and aiming (when it is let go, another one
/// still held takes over), and any device can fire. When every device is let go the axes go back
/// to zero once; after that the router leaves the input alone, so the autoplay driver and tests
/// can write it. Under a running SDL, keys and the mouse button count as held only while SDL's
/// own state says so: a release the UI kept for itself never leaves one stuck.
class InputRouter {
public:
    explicit InputRouter(ControlSettings settings = {});
    ~InputRouter();
    InputRouter(const InputRouter&) = delete;
    InputRouter& operator=(const InputRouter&) = delete;

    /// Takes the input events (true for those it uses); they take effect in the next Apply.
    bool HandleEvent(const SDL_Event& event);
    /// Once per frame before the machine steps: writes the axes, "Fire", the named keys and the
    /// back key.
    void Apply(Machine& machine);
    /// The on-screen joysticks and fire button, on ImGui's foreground draw list (inside an ImGui
    /// frame), when the controls are in touch mode.
    void Paint();

    /// Starts SDL's game-controller subsystem so that plugged pads announce themselves; false
    /// with the reason when it cannot. The first Apply after SDL's video has started calls it.
    bool EnableGamepads(std::string* error);
    /// A short rumble of the gamepad used last, where it has a motor.
    bool Rumble(int milliseconds) { return gamepads_.Rumble(milliseconds); }

    /// On-screen joysticks are on: the machine is a phone, or a touch has been seen.
    bool touchMode() const { return touchMode_; }
    const VirtualJoystick& moveStick() const { return moveStick_; }
    const VirtualJoystick& aimStick() const { return aimStick_; }

    /// What the last Apply wrote (for the overlay and tests).
    struct Output {
        Vec2 move{0.0f};
        Vec2 aim{0.0f};
        bool fire = false;
    };
    const Output& output() const { return output_; }

private:
    enum Device { kKeyboardMouse, kGamepad, kTouch, kDeviceCount };

    void Process(Machine& machine, const SDL_Event& e);
    void ProcessKey(Machine& machine, const SDL_KeyboardEvent& key, bool down);
    void PointerDown(int64_t pointer, const Vec2& at);
    void PointerMove(int64_t pointer, const Vec2& at);
    void PointerUp(int64_t pointer);
    void ReleaseKeyboardAndMouse(Machine& machine);
    Vec2 WindowToScreen(uint32_t windowId, int x, int y) const;
    Vec2 KeyboardMove() const;
    void Stamp(int channel, Device device);
    void LayOut();

    ControlSettings settings_;
    std::vector<SDL_Event> pending_;
    int screenWidth_ = 1280, screenHeight_ = 720;
    bool phone_ = false;
    bool touchSeen_ = false;
    bool touchMode_ = false;
    bool inLobby_ = false;

    // Keyboard and mouse.
    std::set<SDL_Scancode> moveKeys_;
    std::map<SDL_Scancode, std::string> heldNames_;
    Vec2 mouse_{0.0f};
    bool mouseInside_ = false;
    bool mouseAiming_ = false;
    bool mouseFire_ = false;

    Gamepads gamepads_;
    bool triedGamepads_ = false;

    // Touch (and the mouse on a phone).
    VirtualJoystick moveStick_, aimStick_;
    std::optional<int64_t> firePointer_;

    MouseAimSolver mouseAim_;
    TouchControlsPainter touchPainter_;

    // Which device leads each channel: the one whose input last became or changed while active.
    enum Channel { kMove, kAim, kFire, kChannelCount };  // firing has no leader: any device fires
    uint64_t stamps_[kChannelCount][kDeviceCount] = {};
    uint64_t clock_ = 0;
    bool wrote_[kChannelCount] = {};
    Output output_;
};

}  // namespace quillet::render
