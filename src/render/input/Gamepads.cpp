/*
 * Keeps the open SDL controllers and a copy of their stick, trigger and button state, both keyed
 * by SDL's joystick instance id. Handle updates that state event by event and notes which pad was
 * used last; current and Rumble then speak for that pad alone. Start has to succeed before SDL's
 * controller subsystem is up on this object's account, and the destructor gives that start back.
 */
#include "render/input/Gamepads.h"

#include <algorithm>

#include "engine/Log.h"
#include "render/input/VirtualJoystick.h"

namespace quillet::render {

namespace {

// SDL's axes run from -32768 to 32767, so the lowest value divides to just below -1; Handle clamps
// it.
constexpr float kAxisMax = 32767.0f;

// Compares the squared length, so the limit is a length of 0.0001. After the dead zone this tells
// a real push from rest.
bool Pushed(const Vec2& v) {
    return v.x * v.x + v.y * v.y > 1e-8f;
}

}  // namespace

void Gamepads::Closer::operator()(SDL_GameController* c) const {
    if (c) SDL_GameControllerClose(c);
}

Gamepads::Gamepads(float deadZone, float triggerThreshold)
    : deadZone_(deadZone), triggerThreshold_(triggerThreshold) {}

Gamepads::~Gamepads() {
    // After SDL_Quit the controllers are closed and freed already: closing them again would
    // touch freed memory.
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        for (auto& [id, handle] : handles_) (void)handle.release();
        return;
    }
    // The controllers must close before the subsystem they belong to goes down.
    handles_.clear();
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// A repeated call succeeds without starting SDL again, which keeps one start matched to the one
// quit in the destructor. `error` may be null.
bool Gamepads::Start(std::string* error) {
    if (started_) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    started_ = true;
    return true;
}

Gamepads::Effect Gamepads::Handle(const SDL_Event& e, Log& log) {
    Effect effect;
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // `which` is a device index here, an instance id everywhere else.
            SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
            if (!c) {
                log.Warningf("Gamepads.Handle: cannot open gamepad: {}", SDL_GetError());
                break;
            }
            SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            if (handles_.count(id)) {
                SDL_GameControllerClose(c);  // already open: drop the extra reference
                break;
            }
            handles_[id].reset(c);
            pads_[id] = Pad{};
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            SDL_JoystickID id = e.cdevice.which;
            handles_.erase(id);
            pads_.erase(id);
            // With the leading pad gone, current reports rest until another pad is used.
            if (last_ == id) last_.reset();
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            // Keeps an axis number SDL may add later from writing past the array.
            if (e.caxis.axis >= SDL_CONTROLLER_AXIS_MAX) break;
            // A pad seen here for the first time gets an entry at rest.
            Pad& pad = pads_[e.caxis.which];
            pad.axes[e.caxis.axis] = std::clamp(e.caxis.value / kAxisMax, -1.0f, 1.0f);
            Vec2 left = ApplyRadialDeadZone(
                {pad.axes[SDL_CONTROLLER_AXIS_LEFTX], pad.axes[SDL_CONTROLLER_AXIS_LEFTY]},
                deadZone_);
            Vec2 right = ApplyRadialDeadZone(
                {pad.axes[SDL_CONTROLLER_AXIS_RIGHTX], pad.axes[SDL_CONTROLLER_AXIS_RIGHTY]},
                deadZone_);
            bool trigger = pad.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] > triggerThreshold_;
            // Both sticks are judged on each axis event, so moving one also reports the other
            // while it is held out.
            effect.moved = Pushed(left);
            effect.aimed = Pushed(right);
            // Drift inside the dead zone doesn't take the lead from another pad.
            if (effect.moved || effect.aimed || trigger) last_ = e.caxis.which;
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            Pad& pad = pads_[e.cbutton.which];
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) pad.fireButton = down;
            effect.back = down && (e.cbutton.button == SDL_CONTROLLER_BUTTON_B ||
                                   e.cbutton.button == SDL_CONTROLLER_BUTTON_BACK);
            // A press of any button takes the lead, but a release doesn't.
            if (down) last_ = e.cbutton.which;
            break;
        }
        default:
            break;
    }
    return effect;
}

// The duration is in milliseconds. SDL returns 0 when the rumble was accepted, which becomes true
// here.
bool Gamepads::Rumble(int milliseconds) {
    if (!last_) return false;
    auto it = handles_.find(*last_);
    if (it == handles_.end() || !it->second || !SDL_GameControllerHasRumble(it->second.get()))
        return false;
    return SDL_GameControllerRumble(it->second.get(), 0x9000, 0xC000,
                                    static_cast<Uint32>(milliseconds)) == 0;
}

// Works from the stored raw axes and applies the dead zone afresh, so it can be called at any time
// without changing anything.
Gamepads::Sticks Gamepads::current() const {
    Sticks s;
    if (!last_) return s;
    auto it = pads_.find(*last_);
    if (it == pads_.end()) return s;
    const Pad& p = it->second;
    // SDL's stick y grows downwards; the game's grows up.
    s.move = ApplyRadialDeadZone(
        {p.axes[SDL_CONTROLLER_AXIS_LEFTX], -p.axes[SDL_CONTROLLER_AXIS_LEFTY]}, deadZone_);
    s.aim = ApplyRadialDeadZone(
        {p.axes[SDL_CONTROLLER_AXIS_RIGHTX], -p.axes[SDL_CONTROLLER_AXIS_RIGHTY]}, deadZone_);
    s.fire = p.fireButton || p.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] > triggerThreshold_;
    return s;
}

}  // namespace quillet::render
