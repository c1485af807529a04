#pragma once

#include <cstdint>
#include <optional>

#include <SDL2/SDL.h>

#include "engine/Math.h"

namespace quillet {
class Machine;
}

namespace quillet::render {

/// Turns SDL mouse, touch and keyboard events into the widget model's pointer and text calls, in
/// reference coordinates. HandleEvent answers true when the UI took the event, so the joysticks
/// and the game do not see it: a press that starts on a widget belongs to the UI until it ends,
/// and while an input field is focused the keyboard types into it.
class UiInput {
public:
    /// The window whose size converts positions; null: the window named by each event.
    explicit UiInput(SDL_Window* window = nullptr) : window_(window) {}

    /// Fixes the window size (in the window coordinates SDL reports) instead of asking SDL.
    void SetWindowSize(int width, int height);

    bool HandleEvent(Machine& machine, const SDL_Event& event);

private:
    Vec2 WindowSize(uint32_t windowId) const;
    bool HandleKeyboard(Machine& machine, const SDL_Event& event);
    void SyncTextInput(Machine& machine);

    SDL_Window* window_ = nullptr;
    std::optional<Vec2> fixedSize_;
    bool mouseHeld_ = false;
    std::optional<SDL_FingerID> finger_;  // the finger the UI holds, if any
    Vec2 mouse_{0, 0};                    // the mouse's last position, window coordinates
    bool textInput_ = false;
};

}  // namespace quillet::render
