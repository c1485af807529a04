#pragma once

#include "game/outgame/HeadlessOutgameUi.h"

namespace quillet {

/// The lobby's screen over the scene's UIManager: its layers, its alerts (the second button
/// relabelled where asked) and the fade of its "Fade Canvas". The lobby's popups that do not
/// exist yet (box opening, inventory, shop) and the sign-in method when the executable answers it
/// are kept as records as the headless screen keeps them; the others open the scene's popups. An
/// alert open for a frame is answered by pressing its button when `alertAnswer` asks for it
/// (headless runs); "none", the windowed game's setting, waits for the player.
class OutgameScreenUi : public HeadlessOutgameUi {
public:
    std::string fadeImagePath = "Fade Canvas/Black";

    static void Describe(Fields<OutgameScreenUi>& f) {
        DescribeAnswers(f);
        f.add("fadeImagePath", &OutgameScreenUi::fadeImagePath);
    }

    void Awake() override;
    void Update() override;

    void ShowCanvas(std::string_view name) override;
    void HideCanvas(std::string_view name) override;
    bool IsCanvasShowing(std::string_view name) const override;
    bool IsAnyPopupActive() const override;
    void ShowAlert(const std::string& text, std::function<void()> onOk,
                   std::function<void()> onCancel, bool overFade,
                   std::string_view secondLabelKey = {}) override;
    void FadeIn() override;
    void FadeOut() override;
    void OpenPopup(LobbyPopup popup, const nlohmann::json& values) override;
    void RefreshPopup(LobbyPopup popup) override;
    void RefreshLobby() override;

private:
    void SetFadeAlpha(float alpha);

    enum class Fade { Still, In };
    Fade fade_ = Fade::Still;
    double fadeStarted_ = 0;
};

}  // namespace quillet
