#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/ui/Text.h"

namespace quillet {

/// Shows the frame rate and the room ping, refreshed twice a second, on its text label. Hidden
/// (its object switched off) unless title data ("show_fps") or the --show-fps flag asks for it.
class PingFPS : public Component {
public:
    static constexpr float fpsMeasurePeriod = 0.5f;
    static constexpr const char* display = "{0}fps\n{1}ms";

    int m_FpsAccumulator = 0;
    double m_FpsNextPeriod = 0.0;
    int m_CurrentFps = 0;
    /// The label it writes; unset means the one on its own object.
    Ref<ui::Text> m_Text;

    static void Describe(Fields<PingFPS>& f) { f.add("m_Text", &PingFPS::m_Text); }

    void Start() override;
    void Update() override;
};

}  // namespace quillet
