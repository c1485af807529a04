#pragma once

#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/hud/HudTemplate.h"
#include "game/match/MatchTypes.h"

namespace quillet {

namespace ui {
class Button;
class Text;
}  // namespace ui

/// The emoticon control: its button opens and closes a choice of four emoticons; choosing one
/// shows it over the own hero for everyone and greys the button out for `blockTime`, after which
/// it comes back over `fadeTime` (real time).
class UIViewEmoticonHUD : public Component {
public:
    std::string canvasTemplate = "Emoticon HUD Canvas";
    float blockTime = 4.5f;
    float fadeTime = 0.5f;
    float blockedAlpha = 0.15f;

    static void Describe(Fields<UIViewEmoticonHUD>& f);

    /// Opens the choice when it is closed, closes it otherwise.
    void OnEmoticonButton();
    void Choose(EmoticonType type);
    bool choiceOpen() const;
    bool blocked() const { return blockLeft_ > -fadeTime; }

    void Awake() override;
    void LateUpdate() override;

private:
    void SetPictureAlpha(float alpha);

    HudTemplate canvasBuilder_;
    Ref<GameObject> canvas_;
    Ref<ui::Button> button_;
    Ref<GameObject> picture_, close_, choices_;
    double blockLeft_ = -1e9;  // seconds of the block left; below 0 the fade back runs
};

}  // namespace quillet
