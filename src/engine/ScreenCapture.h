#pragma once

#include <string>

namespace quillet {

/// Saves a picture of what the screen shows. The windowed client puts one into the machine's
/// service registry (`machine.services().Get<ScreenCapture>()`); headless machines have none.
/// Callers ask from inside a frame, before it is drawn, so the window's implementation draws
/// the scene as it stands at the call and saves that, rather than a frame that is already gone.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    /// Writes the picture as a PNG file at `path`. False, with the reason in `error` (may be
    /// null), when it could not be written; true only once the file is there.
    virtual bool Capture(const std::string& path, std::string* error) = 0;
};

}  // namespace quillet
