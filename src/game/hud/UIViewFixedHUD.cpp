/*
 * Polls the match and the local hero once a frame and writes the results into the elements of one
 * canvas, which it finds by path. Awake builds that canvas, Start hides the occasional elements,
 * and LateUpdate then runs the update methods in a fixed order. Each update method compares fresh
 * values with the ones remembered in its own fields and returns early when they are equal, so an
 * element keeps its last content until its source changes. The remembered mode decides which
 * displays exist at all, so it is brought up to date before the methods that read it.
 */
#include "game/hud/UIViewFixedHUD.h"

#include <cmath>

#include "engine/Machine.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterStat.h"
#include "game/character/CharacterState.h"
#include "game/combat/Weapon.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/hud/HudFormat.h"
#include "game/hud/HudLocal.h"
#include "game/match/ScoreBoardController.h"
#include "game/match/TimeController.h"
#include "services/room/RoomService.h"

namespace quillet {

using ui::UiSystem;

void UIViewFixedHUD::Describe(Fields<UIViewFixedHUD>& f) {
    f.add("canvasTemplate", &UIViewFixedHUD::canvasTemplate)
        .add("itemsToHideForRumble", &UIViewFixedHUD::itemsToHideForRumble)
        .add("itemsToHideForIO", &UIViewFixedHUD::itemsToHideForIO);
}

// The builder needs its template name before Build. The canvas is parented to this object's
// transform; if none results, canvas_ stays null and LateUpdate does nothing.
void UIViewFixedHUD::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    canvas_ = canvasBuilder_.Build(machine(), &transform());
}

// The conditional elements start hidden because their update methods touch them only on a change,
// which may come much later. ApplyModeItems may find the mode still unset here, so LateUpdate
// calls it again.
void UIViewFixedHUD::Start() {
    SetShown("Seconds Left", false);
    SetShown("Respawn", false);
    SetShown("Game Id", false);
    SetShown("Game Id Small", false);
    ApplyModeItems();
}

// Gives null both without a canvas and for an unknown path, so SetText and SetShown quietly skip
// an element the template does not have.
GameObject* UIViewFixedHUD::Find(std::string_view path) const {
    GameObject* c = canvas_.get();
    return c ? UiSystem::FindObject(*c, path) : nullptr;
}

void UIViewFixedHUD::SetText(std::string_view path, const std::string& value) {
    if (GameObject* o = Find(path))
        if (auto* t = o->GetComponent<ui::Text>(); t && t->text != value) t->text = value;
}

// Compares with the element's own active flag rather than the effective one in the hierarchy, so
// an element under a hidden parent still gets the right state for when the parent returns.
void UIViewFixedHUD::SetShown(std::string_view path, bool shown) {
    if (GameObject* o = Find(path); o && o->activeSelf() != shown) o->SetActive(shown);
}

void UIViewFixedHUD::ApplyModeItems() {
    // The mode is known once the room is joined; the displays of the other modes go then.
    GameplayModeType mode = HudLocal::Mode(machine());
    // mode_ starts as UNSET, so nothing is switched until a real mode arrives, and after that the
    // lists are walked only when the mode changes.
    if (mode == mode_) return;
    mode_ = mode;
    bool io = mode == GameplayModeType::F4A_IO;
    // Both lists are applied on every change, one with the opposite flag of the other, so elements
    // hidden for an earlier mode come back. In io mode "Level" is shown and "KDA" hidden; in any
    // other mode it is the reverse.
    for (const std::string& path : itemsToHideForRumble) SetShown(path, io);
    for (const std::string& path : itemsToHideForIO) SetShown(path, !io);
    SetShown("Team Scores", mode == GameplayModeType::TEAM_DEATHMATCH);
}

void UIViewFixedHUD::LateUpdate() {
    // The update methods dereference canvas_ without a test of their own and rely on this return,
    // so a new caller must make the same check.
    if (!canvas_) return;
    ApplyModeItems();
    UpdateTimeHUD();
    UpdateTeamScoreHUD();
    UpdateGameIDHUD();
    CharacterState* hero = HudLocal::Hero(machine());
    // Runs before the null check because it accepts a missing hero and then takes the countdown
    // down; the methods below need a reference.
    UpdateRespawnHUD(hero);
    if (!hero) return;  // not spawned yet: the hero's displays stay as they are
    UpdateHealthHUD(*hero);
    UpdateWeaponHUD(*hero);
    UpdateKDAHUD(*hero);
    if (mode_ == GameplayModeType::F4A_IO) UpdateBeadHUD(*hero);
}

void UIViewFixedHUD::UpdateTimeHUD() {
    auto* timer = TimeController::Instance(machine());
    if (!timer) return;
    int time = timer->CalcTimeToShow();
    // The whole-second value is the key: text and banner are written once per displayed second,
    // not once per frame.
    if (time != previousTime_) {
        previousTime_ = time;
        SetText("Timer/Time", HudFormat::TimeText(time));
        bool banner = HudFormat::ShowsSecondsLeftBanner(timer->timerMode, time);
        SetShown("Seconds Left", banner);
        if (banner)
            if (auto* t = UiSystem::Find<ui::Text>(*canvas_, "Seconds Left/Text")) {
                t->SetLocalisationKey("UI.Ingame.LeftTime");
                t->SetFormatArgs({time});
            }
    }
    // The phase is remembered apart from the seconds, so a new caption does not wait for the
    // number to change. A phase with an empty key leaves the previous caption standing.
    if (timer->timerMode != previousTimeMode_) {
        previousTimeMode_ = timer->timerMode;
        std::string_view key = HudFormat::PhaseCaptionKey(timer->timerMode);
        if (!key.empty())
            if (auto* t = UiSystem::Find<ui::Text>(*canvas_, "Timer/Caption"))
                t->SetLocalisationKey(std::string(key));
    }
}

void UIViewFixedHUD::UpdateTeamScoreHUD() {
    bool team = mode_ == GameplayModeType::TEAM_DEATHMATCH;
    // Outside the team match the board is treated as missing, which ends the method before any
    // score is read.
    auto* board = team ? ScoreBoardController::Instance(machine()) : nullptr;
    if (!board) return;
    int mine = board->MyTeamScore(), enemy = board->EnemyTeamScore();
    // One joined string serves as the change key for both scores. The colon keeps pairs apart that
    // would otherwise look alike: 1 and 12 give "1:12", 11 and 2 give "11:2".
    std::string both = std::to_string(mine) + ":" + std::to_string(enemy);
    if (both == previousTeamScores_) return;
    previousTeamScores_ = both;
    SetText("Team Scores/Mine", std::to_string(mine));
    SetText("Team Scores/Enemy", std::to_string(enemy));
}

void UIViewFixedHUD::UpdateGameIDHUD() {
    auto* net = RealtimeNetworkManager::Instance(machine());
    auto* timer = TimeController::Instance(machine());
    RoomService* r = HudLocal::Room(machine());
    // True only for a private room that has actually been joined. It also proves r is not null,
    // which the roomName call further down depends on.
    bool named = net && net->isPrivateRoom() && r && r->inRoom();
    TimerModeType phase = timer ? timer->timerMode : TimerModeType::NONE;
    // Held as an int so that -1 in gameIdShown_ can mean that nothing has been decided yet, which
    // lets the first pass through whatever the result.
    int shown = static_cast<int>(HudFormat::GameIdFor(named, phase));
    if (shown == gameIdShown_) return;
    gameIdShown_ = shown;
    SetShown("Game Id", shown == static_cast<int>(HudFormat::GameId::Large));
    SetShown("Game Id Small", shown == static_cast<int>(HudFormat::GameId::Small));
    if (!named) return;
    std::string room = r->roomName();
    if (auto* t = UiSystem::Find<ui::Text>(*canvas_, "Game Id")) {
        t->SetLocalisationKey("UI.Ingame.GameId");
        t->SetFormatArgs({room});
    }
    SetText("Game Id Small", room);
}

void UIViewFixedHUD::UpdateHealthHUD(CharacterState& hero) {
    CharacterHealth* health = hero.characterHealth.get();
    if (!health) return;
    // Health below zero is shown as zero: -5 of 100 reads "0/100". Since hp is never negative
    // here, the initial -1 in previousHp_ guarantees a first write.
    int hp = std::max(health->Hp(), 0), max = health->MaxHP();
    if (hp == previousHp_ && max == previousMaxHp_) return;
    previousHp_ = hp;
    previousMaxHp_ = max;
    SetText("Health/Value", std::to_string(hp) + "/" + std::to_string(max));
    // The cast avoids integer division, which would turn 45 of 100 into 0 instead of 0.45. A
    // maximum of zero gives an empty bar rather than a division by zero.
    if (auto* bar = UiSystem::Find<ui::Image>(*canvas_, "Health/Bar"))
        bar->fillAmount = max > 0 ? std::clamp(static_cast<float>(hp) / max, 0.0f, 1.0f) : 0.0f;
}

void UIViewFixedHUD::UpdateWeaponHUD(CharacterState& hero) {
    CharacterInventory* inventory = hero.characterInventory.get();
    Weapon* weapon = inventory ? inventory->CurrentWeapon() : nullptr;
    if (!weapon || !hero.characterStat) return;
    // The name is resolved only when the weapon object changes; the ammunition below has its own
    // check, because it changes far more often.
    if (!weaponShown_ || previousWeapon_.get() != weapon) {
        weaponShown_ = true;
        previousWeapon_ = weapon;
        if (auto* t = UiSystem::Find<ui::Text>(*canvas_, "Weapon/Name")) {
            std::string key = "UI.Ingame.weapon_" + weapon->WeaponShowName();
            if (machine().localisation().Has(key)) {
                t->SetLocalisationKey(key);
            } else {  // a weapon without a text shows its own name rather than a key
                t->SetLocalisationKey("");
                t->text = weapon->WeaponShowName();
            }
        }
    }
    // Counts are compared without regard to the weapon, since two weapons with equal counts
    // produce the same text.
    if (weapon->Ammo() == previousAmmo_ && weapon->MaxAmmo() == previousMaxAmmo_) return;
    previousAmmo_ = weapon->Ammo();
    previousMaxAmmo_ = weapon->MaxAmmo();
    // A maximum of -1 marks unlimited ammunition and selects a localised phrase instead of
    // numbers.
    std::string text = previousMaxAmmo_ == -1
                           ? machine().localisation().Get("UI.Ingame.ammo_unlimited")
                           : HudFormat::AmmoText(previousAmmo_, previousMaxAmmo_);
    SetText("Weapon/Ammo", text);
}

void UIViewFixedHUD::UpdateKDAHUD(CharacterState& hero) {
    CharacterScore* score = hero.characterScore.get();
    if (!score) return;
    // The joined counts are only the change key. previousKda_ starts empty, so even "0/0/0" is
    // written the first time.
    std::string kda = std::to_string(score->KillCount()) + "/" + std::to_string(score->DieCount()) +
                      "/" + std::to_string(score->AssistCount());
    if (kda == previousKda_) return;
    previousKda_ = kda;
    // Each count beside its icon.
    SetText("KDA/Kills/Value", std::to_string(score->KillCount()));
    SetText("KDA/Deaths/Value", std::to_string(score->DieCount()));
    SetText("KDA/Assists/Value", std::to_string(score->AssistCount()));
}

void UIViewFixedHUD::UpdateBeadHUD(CharacterState& hero) {
    CharacterBeadBasket* basket = hero.characterBeadBasket.get();
    CharacterScore* score = hero.characterScore.get();
    if (!basket || !score) return;
    int beads = score->BeadCount();
    // Beads and level are both compared, because the level text can change while the bead count
    // stays the same.
    if (beads == previousBead_ && basket->Level() == previousLevel_) return;
    previousBead_ = beads;
    previousLevel_ = basket->Level();
    HudFormat::BeadProgress p =
        HudFormat::BeadProgressOf(beads, basket->PreviousGoal, basket->NextGoal);
    if (auto* bar = UiSystem::Find<ui::Image>(*canvas_, "Level/Bar")) bar->fillAmount = p.fill;
    SetText("Level/Beads", p.text);
    SetText("Level/Text", "Lv. " + std::to_string(basket->Level()));
}

// Times the current down state from the moment it was first seen here and adds the full length of
// the states that follow. With dying 1, dead 2 and respawning 1 second, half a second into DYING
// leaves 4 - 0.5 = 3.5, shown as 4.
void UIViewFixedHUD::UpdateRespawnHUD(CharacterState* hero) {
    CharacterStateType state = hero ? hero->CurrentState() : CharacterStateType::NONE;
    bool down = state == CharacterStateType::DYING || state == CharacterStateType::DEAD ||
                state == CharacterStateType::RESPAWNING;
    double now = machine().clock().time();
    if (!down) {
        // Resetting the state makes the next death start a new measurement even if it begins with
        // the same state.
        downState_ = CharacterStateType::NONE;
        respawnLeft_ = -1;
    } else {
        // downSince_ restarts at each change of state, matching the sums below, which drop the
        // states already passed.
        if (state != downState_) {
            downState_ = state;
            downSince_ = now;
        }
        // What is left of this state, and the whole of the states after it.
        double left = 0;
        switch (state) {
            case CharacterStateType::DYING:
                left = hero->dyingTime + hero->deadTime + hero->respawningTime;
                break;
            case CharacterStateType::DEAD:
                left = hero->deadTime + hero->respawningTime;
                break;
            default:
                left = hero->respawningTime;
                break;
        }
        // A state that outlasts its configured time holds the countdown at zero instead of going
        // negative.
        respawnLeft_ = std::max(left - (now - downSince_), 0.0);
    }
    // Rounding up makes 2.1 seconds read 3, so 0 appears only once the time has run out. The -1
    // for a standing hero differs from every countdown value, so getting up always passes the
    // check below and hides the element.
    int shown = down ? static_cast<int>(std::ceil(respawnLeft_)) : -1;
    if (shown == shownRespawn_) return;
    shownRespawn_ = shown;
    SetShown("Respawn", down);
    if (!down) return;
    if (auto* t = UiSystem::Find<ui::Text>(*canvas_, "Respawn/Text")) {
        t->SetLocalisationKey("UI.Ingame.respawn_in");
        t->SetFormatArgs({std::max(shown, 0)});
    }
}

}  // namespace quillet
