/*
 * Turns the device's platform into display settings. Start writes the frame rate, the vignette
 * flag and, for a tall enough Android screen, a smaller fullscreen size into the machine's shared
 * DisplaySettings, and AndroidResolution does the arithmetic for that size. ShowVignetting reads
 * the flag back from the same settings, so its answer follows the platform only once Start has
 * run.
 */
#include "game/presentation/PerformanceManager.h"

#include <cstdint>

#include "engine/DisplaySettings.h"
#include "engine/Machine.h"

namespace quillet {

std::optional<PerformanceManager::Resolution> PerformanceManager::AndroidResolution(int width,
                                                                                    int height) {
    // Both bounds are strict: a 1280 x 720 screen falls to the 540 step and becomes 960 x 540, and
    // 540 or lower gives 0, meaning no change. A height that passes is above 540, so the division
    // below never meets zero.
    int target = height > 720 ? 720 : height > 540 ? 540 : 0;
    if (target == 0 || width <= 0) return std::nullopt;
    // In integers, so that 2340 x 1080 gives exactly 1560 and not a float's 1559.
    auto w = static_cast<int>(static_cast<int64_t>(width) * target / height);
    return Resolution{w, target};
}

bool PerformanceManager::ShowVignetting(Machine& machine) {
    return DisplaySettings::Of(machine).showVignetting;
}

void PerformanceManager::Start() {
    DisplaySettings& display = DisplaySettings::Of(machine());
    const DeviceInfo& device = machine().device();
    switch (device.platform) {
        case Platform::Desktop:
            display.showVignetting = true;
            display.targetFrameRate = editorFPS;
            break;
        case Platform::IOS:
            display.showVignetting = true;
            display.targetFrameRate = iosFPS;
            break;
        case Platform::Android: {
            display.showVignetting = false;
            display.targetFrameRate = androidFPS;
            machine().log().Infof("Original ratio: {}x{}", device.screenWidth, device.screenHeight);
            // With no size returned, the requested width, height and fullscreen flag keep their
            // earlier values.
            if (auto size = AndroidResolution(device.screenWidth, device.screenHeight)) {
                display.requestedWidth = size->width;
                display.requestedHeight = size->height;
                display.fullscreen = true;
                machine().log().Infof("Adjusted ratio: {}x{}", size->width, size->height);
            }
            break;
        }
    }
}

}  // namespace quillet
