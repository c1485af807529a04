#pragma once

#include <memory>
#include <string>
#include <utility>

#include <SDL2/SDL.h>

namespace quillet::render {

struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool resizable = true;
    /// Never shown (tests, benchmarks): it still draws and reads back.
    bool hidden = false;
    bool vsync = true;
    std::string title = "Quillet";
};

/// The game's SDL2 window with its OpenGL 3.3 core context, current on the creating thread.
class Window {
public:
    /// Null with the reason in `error` when SDL, the window or the context cannot be made.
    static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdl() { return window_; }
    SDL_GLContext gl() { return context_; }
    /// The size in pixels that GL draws to (larger than the window's on high-density screens).
    std::pair<int, int> drawableSize() const;
    void Swap();
    /// False when the driver refuses the swap interval.
    bool SetVsync(bool on);

private:
    Window() = default;

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

}  // namespace quillet::render
