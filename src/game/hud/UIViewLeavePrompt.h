#pragma once

#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/hud/HudTemplate.h"

namespace quillet {

/// The back key during a match: "Leave match?" with yes and no. Yes leaves the room the way every
/// exit does (the disconnection takes the player back to the lobby); no, or the back key again,
/// closes the prompt. Not offered while the screen is faded.
class UIViewLeavePrompt : public Component {
public:
    static constexpr const char* kCanvasName = "Leave Prompt Canvas";

    std::string canvasTemplate = "Leave Prompt Canvas";

    static void Describe(Fields<UIViewLeavePrompt>& f) {
        f.add("canvasTemplate", &UIViewLeavePrompt::canvasTemplate);
    }

    bool showing() const;
    void Open();
    void Close();
    /// Leaves the match: nothing when not connected or already leaving.
    void Leave();

    void Awake() override;
    void Update() override;

private:
    bool Faded() const;

    HudTemplate canvasBuilder_;
    Ref<GameObject> canvas_;
    bool leaving_ = false;
};

}  // namespace quillet
