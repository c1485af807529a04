#pragma once

#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/hud/HudTemplate.h"
#include "game/match/MatchTypes.h"

namespace quillet {

/// The panel of the match's boards: opened and closed by the scoreboard button, shown while the
/// "tab" key is held, and through the match's end once the end banner has gone, titled then with
/// the outcome. It holds the deathmatch board ("Panel/Rumble", filled by UIViewScoreboardRumble)
/// or, in the io mode, the io board ("Panel/IO", UIViewScoreboardIO). Outside the io mode (which
/// leaves through its death menu) the panel holds the way out of the match: its leave button.
class UIViewScoreboard : public Component {
public:
    static constexpr const char* kCanvasName = "Scoreboard Canvas";
    static constexpr const char* kHoldKey = "tab";
    static constexpr const char* kBannerCanvas = "Win Lose Canvas";

    std::string canvasTemplate = "Scoreboard Canvas";
    /// The button that opens and closes the board.
    std::string holdButtonPath = "Fixed HUD Canvas/Scoreboard Button";

    static void Describe(Fields<UIViewScoreboard>& f);

    bool showing() const;
    /// The scoreboard button: opens the board, or closes it.
    void Toggle();
    /// Leaves the match (the board's leave button); nothing when not connected or already leaving.
    void Leave();

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

private:
    bool Held();
    bool BannerShowing() const;
    void ShowModeBoard();
    void ShowResultTitle();

    HudTemplate canvasBuilder_;
    Ref<GameObject> canvas_;
    bool ended_ = false;
    bool open_ = false;
    bool leaving_ = false;
    GameplayModeType shownMode_ = GameplayModeType::UNSET;
};

}  // namespace quillet
