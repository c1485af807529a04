#pragma once

#include <string>
#include <vector>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/hud/HudTemplate.h"
#include "game/match/MatchTypes.h"

namespace quillet {

class CharacterState;
class Weapon;

/// The match screen's fixed displays: remaining time with its phase caption and the banner of
/// the last seconds, both team scores in the team match, the own HP bar and number, the weapon's
/// name and ammunition, kills/deaths/assists, the io level with its experience bar, a respawn
/// countdown while the own hero is down, and the game id of a named room. Every display is
/// written only when what it shows has changed, after the frame's game logic.
class UIViewFixedHUD : public Component {
public:
    static constexpr const char* kCanvasName = "Fixed HUD Canvas";

    std::string canvasTemplate = "Fixed HUD Canvas";
    /// Elements (paths in the canvas) hidden for the whole match in the deathmatch modes,
    /// respectively in the io mode.
    std::vector<std::string> itemsToHideForRumble{"Level"};
    std::vector<std::string> itemsToHideForIO{"KDA"};

    static void Describe(Fields<UIViewFixedHUD>& f);

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    void UpdateTimeHUD();
    void UpdateWeaponHUD(CharacterState& hero);
    void UpdateHealthHUD(CharacterState& hero);
    void UpdateKDAHUD(CharacterState& hero);
    void UpdateTeamScoreHUD();
    void UpdateBeadHUD(CharacterState& hero);
    void UpdateRespawnHUD(CharacterState* hero);
    void UpdateGameIDHUD();

    /// Seconds until the own hero is back on the map (shown while it is down), or -1.
    double RespawnSecondsLeft() const { return respawnLeft_; }

private:
    GameObject* Find(std::string_view path) const;
    void SetText(std::string_view path, const std::string& value);
    void SetShown(std::string_view path, bool shown);
    void ApplyModeItems();

    HudTemplate canvasBuilder_;
    Ref<GameObject> canvas_;
    GameplayModeType mode_ = GameplayModeType::UNSET;
    int previousTime_ = -1;
    TimerModeType previousTimeMode_ = TimerModeType::NONE;
    Ref<Weapon> previousWeapon_;
    bool weaponShown_ = false;
    int previousAmmo_ = 0, previousMaxAmmo_ = 0;
    int previousHp_ = -1, previousMaxHp_ = -1;
    int previousBead_ = -1, previousLevel_ = -1;
    std::string previousKda_, previousTeamScores_;
    CharacterStateType downState_ = CharacterStateType::NONE;
    double downSince_ = 0;
    double respawnLeft_ = -1;
    int shownRespawn_ = -1;
    int gameIdShown_ = -1;
};

}  // namespace quillet
