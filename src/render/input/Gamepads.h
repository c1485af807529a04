#pragma once

#include <SDL2/SDL.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/Math.h"

namespace quillet {
class Log;
}

namespace quillet::render {

/// The plugged game controllers, opened as SDL announces them and closed as they go. The one
/// used last speaks: its left stick moves, its right stick aims, its right trigger or A fires,
/// and B or Back is the back key; both sticks have a radial dead zone.
class Gamepads {
public:
    Gamepads(float deadZone, float triggerThreshold);
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    /// Starts SDL's game-controller subsystem; false with the reason when it cannot.
    bool Start(std::string* error);
    bool started() const { return started_; }

    /// What one controller event did.
    struct Effect {
        bool moved = false;  // the left stick is out of its dead zone
        bool aimed = false;  // the right stick is
        bool back = false;   // B or Back went down
    };
    /// Takes the controller events (added, removed, axis, button); others do nothing.
    Effect Handle(const SDL_Event& event, Log& log);

    struct Sticks {
        Vec2 move{0.0f};
        Vec2 aim{0.0f};
        bool fire = false;
    };
    /// The pad used last, as it is now; at rest when none is.
    Sticks current() const;
    /// Rumbles the pad used last for a moment, when it has a motor; false when none could.
    bool Rumble(int milliseconds);

private:
    struct Pad {
        float axes[SDL_CONTROLLER_AXIS_MAX] = {};
        bool fireButton = false;
    };
    struct Closer {
        void operator()(SDL_GameController* c) const;
    };

    float deadZone_;
    float triggerThreshold_;
    bool started_ = false;
    std::map<SDL_JoystickID, std::unique_ptr<SDL_GameController, Closer>> handles_;
    std::map<SDL_JoystickID, Pad> pads_;
    std::optional<SDL_JoystickID> last_;
};

}  // namespace quillet::render
