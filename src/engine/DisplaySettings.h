#pragma once

#include <memory>

#include "engine/Machine.h"

namespace quillet {

/// What the game asks of the display: a frame-rate target, a rendering resolution and full screen,
/// and whether the camera's vignette shows. The game writes it when it starts; the window reads
/// it every frame. One per machine, in its service registry.
struct DisplaySettings {
    /// Frames per second to aim for; 0 or less leaves the pace to the display.
    int targetFrameRate = 0;
    /// Rendering resolution asked for; 0 keeps the window's own size.
    int requestedWidth = 0;
    int requestedHeight = 0;
    bool fullscreen = false;
    /// Low-end profiles switch the vignette post effect off before the cameras start.
    bool showVignetting = true;
    /// The frame-rate counter was asked for (a command-line flag); title data may ask too.
    bool showFps = false;

    /// The machine's settings, made on first use.
    static DisplaySettings& Of(Machine& machine) {
        if (auto* s = machine.services().Get<DisplaySettings>()) return *s;
        auto s = std::make_shared<DisplaySettings>();
        machine.services().Own<DisplaySettings>(s);
        return *s;
    }
};

}  // namespace quillet
