#pragma once

#include <string>
#include <vector>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/hud/HudTemplate.h"
#include "services/ads/AdvertNetwork.h"

namespace quillet {

/// The io mode's death menu on "Pause Menu Canvas", and the back key of a match. The first death
/// of a match opens it with a countdown of `timeLeft` seconds and the offer to come back for a
/// watched advert; later deaths open the ending variant (no offer, no countdown). Every opening
/// saves the result of the game so far, so the lobby reports it however the player leaves. While
/// it shows, the own hero's respawn waits. Quitting, or the countdown running out, leaves the
/// room, which takes the player back to the lobby. The back key, when no menu, cover or alert
/// shows, asks whether to quit the application.
class UIViewPauseMenu : public Component {
public:
    static constexpr const char* kCanvasName = "Pause Menu Canvas";

    std::string canvasTemplate = "Pause Menu Canvas";
    float timeLeft = 10.0f;
    /// Paths in the menu hidden, respectively shown, by the ending variant.
    std::vector<std::string> itemsToHideForEnding{"Panel/Countdown", "Panel/Resurrect",
                                                  "Panel/Quit"};
    std::vector<std::string> itemsToShowForEnding{"Panel/Quit After Game"};

    static void Describe(Fields<UIViewPauseMenu>& f);

    bool showing() const;
    /// An alert or other popup is open.
    bool alertShowing() const;
    bool countingDown() const { return isCountDown_; }
    bool adShowing() const { return isAdShowing_; }
    /// The player left (or is leaving) the match through this menu.
    bool quitting() const { return isQuiting_; }
    /// The offer to come back is on the menu (the first death of the match).
    bool resurrectOffered() const { return offered_; }
    float secondsLeft() const { return timeLeft_; }

    void ShowMenu();
    void OnResurrectButtonClick();
    void OnQuitButtonClick();
    void QuitIngame();
    /// Ends the application (the answer to the back key's question).
    void OnQuit();

    /// "st", "nd", "rd" for ranks 1, 2 and 3, "th" for every other rank.
    static const char* RankSuffix(int rank);

    void Awake() override;
    void Update() override;

private:
    void HideAndShowButtonsForEnding(bool ending);
    void ShowAds();
    void OnShowAds(ads::AdvertOutcome outcome);
    void Hide();
    bool CoverShowing() const;
    void SetShown(std::string_view path, bool shown);
    void SetText(std::string_view path, const std::string& value);

    HudTemplate canvasBuilder_;
    Ref<GameObject> canvas_;
    float timeLeft_ = 10.0f;
    int previousTimeLeft_ = -1;
    bool isCountDown_ = false;
    bool isPauseMenuShownBefore_ = false;
    bool deathHandled_ = false;
    bool isAdShowing_ = false;
    bool isQuiting_ = false;
    bool offered_ = false;
};

}  // namespace quillet
