#pragma once

#include <optional>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

class Machine;

/// Applies the platform's performance profile when it starts: the frame-rate target, and on
/// Android a lower rendering resolution and no vignette. The result goes to the machine's
/// DisplaySettings, which the window reads.
class PerformanceManager : public Component {
public:
    int iosFPS = 60;
    int androidFPS = 60;
    int editorFPS = 60;

    static void Describe(Fields<PerformanceManager>& f) {
        f.add("iosFPS", &PerformanceManager::iosFPS)
            .add("androidFPS", &PerformanceManager::androidFPS)
            .add("editorFPS", &PerformanceManager::editorFPS);
    }

    struct Resolution {
        int width = 0;
        int height = 0;
    };
    /// The Android rendering size for a screen: 720 high above 720, 540 high above 540, with the
    /// screen's aspect ratio; none when the screen is kept as it is.
    static std::optional<Resolution> AndroidResolution(int width, int height);
    /// Whether the camera's vignette shows on this machine (per machine, set by Start).
    static bool ShowVignetting(Machine& machine);

    void Start() override;
};

}  // namespace quillet
