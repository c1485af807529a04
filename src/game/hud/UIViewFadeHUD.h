#pragma once

#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/hud/HudTemplate.h"
#include "game/hud/ScreenFade.h"

namespace quillet {

namespace ui {
class Image;
}

/// The full-screen black of a match's start and end, on the "Fade Canvas" layer, in real time:
/// the screen starts covered; FadeIn shows the picture over `fadeTime` and takes the layer away
/// after `hideAfter`; FadeOut darkens over `fadeTime` and stays. The calls are still counted.
class UIViewFadeHUD : public ScreenFade {
public:
    static constexpr const char* kCanvasName = "Fade Canvas";

    std::string canvasTemplate = "Fade Canvas";
    bool shouldCoverWhenOpen = true;
    float fadeTime = 0.75f;
    float hideAfter = 1.0f;

    static void Describe(Fields<UIViewFadeHUD>& f);

    void CoverBlack();
    void FadeIn() override;
    void FadeOut() override;

    /// The black image's alpha now, and whether the layer shows.
    float alpha() const;
    bool showing() const;

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    enum class Mode { Still, In, Out };
    void SetAlpha(float alpha);
    void Show(bool on);

    HudTemplate canvasBuilder_;
    Ref<GameObject> canvas_;
    Ref<ui::Image> image_;
    Mode mode_ = Mode::Still;
    double elapsed_ = 0;
};

}  // namespace quillet
