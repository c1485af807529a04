#pragma once

#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/hud/HudTemplate.h"
#include "game/hud/ScoreboardViews.h"
#include "game/match/MatchTypes.h"

namespace quillet {

/// The ranked board of the match: opened and closed by the scoreboard button, shown while the
/// "tab" key is held, and through the match's end once the end banner has gone. Rows follow the
/// scoreboard controller's ranking (the deathmatch one: name, kills, deaths, assists, score; in
/// the io mode: name and points in blue), the own row, allies and enemies in their colours; rows
/// without a character stay hidden. From the end of the fight the board keeps the standings it had
/// then. Outside the io mode (which leaves through its death menu) the board holds the way out of
/// the match: its leave button. The game's redraw requests are still counted.
class UIViewScoreboard : public ScoreboardViews {
public:
    static constexpr const char* kCanvasName = "Scoreboard Canvas";
    static constexpr const char* kHoldKey = "tab";
    static constexpr const char* kBannerCanvas = "Win Lose Canvas";

    std::string canvasTemplate = "Scoreboard Canvas";
    std::string rowTemplate = "Score Row";
    /// The button that opens and closes the board.
    std::string holdButtonPath = "Fixed HUD Canvas/Scoreboard Button";
    int rowCount = 8;
    float rowSpacing = 44.0f;
    /// How often a shown board reads the standings again (seconds of real time).
    float refreshInterval = 0.25f;
    Color myColor{1.0f, 0.85f, 0.2f, 1.0f};
    Color allyColor{0.35f, 0.75f, 1.0f, 1.0f};
    Color enemyColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color scoreColor{0.105882354f, 0.7058824f, 0.8980392f, 1.0f};

    static void Describe(Fields<UIViewScoreboard>& f);

    void CharacterLeft() override;
    void InitializeBeadHud() override;

    /// What a row shows now (empty name: hidden row).
    struct RowView {
        std::string name, kills, deaths, assists, score;
        bool isMine = false, isAlly = false;
    };
    std::vector<RowView> rows() const;
    bool showing() const;
    /// Reads the standings into the rows now (nothing once the match has ended).
    void UpdateScoreBoard();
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
    void Redraw();
    void ShowResultTitle();

    HudTemplate canvasBuilder_, rowBuilder_;
    Ref<GameObject> canvas_;
    std::vector<Ref<GameObject>> rowObjects_;
    std::vector<RowView> rows_;
    bool dirty_ = true;
    bool frozen_ = false;
    bool open_ = false;
    bool leaving_ = false;
    double sinceRefresh_ = 0;
};

}  // namespace quillet
