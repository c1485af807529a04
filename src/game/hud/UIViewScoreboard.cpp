/*
 * Shows the match's score panel while a key is held or after a button toggled it, and shows it as
 * the result once the match is ending. The handlers change open_, and LateUpdate turns that flag,
 * the key and the timer mode into the canvas's visibility. It also fits the panel's parts to the
 * game mode and sets the title when the ending begins. Leave disconnects from the room and works
 * once.
 */
#include "game/hud/UIViewScoreboard.h"

#include "engine/Machine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterState.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/hud/HudLocal.h"
#include "game/match/ScoreBoardController.h"
#include "game/match/TimeController.h"
#include "services/room/RoomService.h"

namespace quillet {

using ui::UiSystem;

void UIViewScoreboard::Describe(Fields<UIViewScoreboard>& f) {
    f.add("canvasTemplate", &UIViewScoreboard::canvasTemplate)
        .add("holdButtonPath", &UIViewScoreboard::holdButtonPath);
}

void UIViewScoreboard::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    GameObject* canvas = canvasBuilder_.Build(machine(), &transform());
    if (!canvas) return;
    canvas_ = canvas;
    Ref<UIViewScoreboard> self(this);
    if (auto* leave = UiSystem::Find<ui::Button>(*canvas, "Panel/Leave"))
        leave->onClick = [self] {
            if (self) self->Leave();
        };
    // The close button, or a press beside the panel, closes the board.
    for (const char* path : {"Panel/Close", "Backdrop"})
        if (auto* close = UiSystem::Find<ui::Button>(*canvas, path))
            close->onClick = [self] {
                if (self) self->open_ = false;
            };
    canvas->SetActive(false);
}

void UIViewScoreboard::Start() {
    Ref<UIViewScoreboard> self(this);
    if (auto* button = UiSystem::Find<ui::Button>(machine(), holdButtonPath))
        button->onClick = [self] {
            if (self) self->Toggle();
        };
}

bool UIViewScoreboard::showing() const {
    return canvas_ && canvas_->activeSelf();
}

bool UIViewScoreboard::Held() {
    return machine().input().GetKey(kHoldKey);
}

void UIViewScoreboard::Toggle() {
    open_ = !open_;
}

void UIViewScoreboard::Leave() {
    RoomService* r = HudLocal::Room(machine());
    auto* net = RealtimeNetworkManager::Instance(machine());
    // leaving_ is set after these checks, so a refused attempt can be repeated, while a second
    // click after a successful one does nothing.
    if (leaving_ || !r || !r->isConnected() || (net && net->applicationQuitting)) return;
    leaving_ = true;
    open_ = false;
    machine().log().Info("UIViewScoreboard.Leave: " + r->roomName());
    r->Disconnect();
}

void UIViewScoreboard::ShowModeBoard() {
    GameObject* c = canvas_.get();
    GameplayModeType mode = HudLocal::Mode(machine());
    // The parts are switched just when the mode differs from the last one applied. This runs each
    // frame, so a mode that becomes known late is still picked up.
    if (!c || mode == shownMode_) return;
    shownMode_ = mode;
    bool io = mode == GameplayModeType::F4A_IO;
    for (auto [path, on] :
         {std::pair{"Panel/Rumble", !io}, std::pair{"Panel/IO", io}, std::pair{"Panel/Leave", !io}})
        if (GameObject* o = UiSystem::FindObject(*c, path); o && o->activeSelf() != on)
            o->SetActive(on);
}

// Team deathmatch names a win, loss or draw, where a draw is neither of the other two. Other modes
// show the hero's place in the ranking of their mode.
void UIViewScoreboard::ShowResultTitle() {
    GameObject* c = canvas_.get();
    auto* title = c ? UiSystem::Find<ui::Text>(*c, "Panel/Title") : nullptr;
    if (!title) return;
    Machine& m = machine();
    GameplayModeType mode = HudLocal::Mode(m);
    if (mode == GameplayModeType::TEAM_DEATHMATCH) {
        auto* board = ScoreBoardController::Instance(m);
        const char* key = !board                    ? "UI.Ingame.timer_ending"
                          : board->DoesMyTeamWin()  ? "UI.Ingame.result_win"
                          : board->DoesMyTeamLose() ? "UI.Ingame.result_lose"
                                                    : "UI.Ingame.result_draw";
        title->SetLocalisationKey(key);
        return;
    }
    CharacterState* hero = HudLocal::Hero(m);
    std::vector<CharacterScore*> ranking =
        mode == GameplayModeType::F4A_IO ? ScoreBoardController::GetCurrentScoreListForIO(m)
                                         : ScoreBoardController::GetCurrentScoreListForRumble(m);
    int place = 0;
    // Index 1 gives place 2. With no hero, or one not in the ranking, the place stays 0 and the
    // title falls back to the plain ending text.
    for (size_t i = 0; i < ranking.size(); ++i)
        if (hero && ranking[i]->characterState.get() == hero) place = static_cast<int>(i) + 1;
    if (place == 0) {
        title->SetLocalisationKey("UI.Ingame.timer_ending");
        return;
    }
    title->SetLocalisationKey("UI.Ingame.result_place");
    // The localised text takes the place number as its format argument.
    title->SetFormatArgs({place});
}

// A banner canvas that does not exist counts as not showing, so the result board then appears at
// once.
bool UIViewScoreboard::BannerShowing() const {
    GameObject* banner = UiSystem::FindObject(machine(), kBannerCanvas);
    return banner && banner->activeInHierarchy();
}

void UIViewScoreboard::LateUpdate() {
    GameObject* c = canvas_.get();
    if (!c) return;
    ShowModeBoard();
    auto* timer = TimeController::Instance(machine());
    bool ending = timer && timer->timerMode == TimerModeType::ENDING;
    // ended_ lets the title be set once, on the first frame seen in the ending, so later changes
    // in the ranking do not alter the outcome shown.
    if (ending && !ended_) {
        // The boards keep the standings of the fight's end; the title tells the outcome.
        ended_ = true;
        ShowResultTitle();
    }
    // Through the end banner the board waits; from then on it stays.
    bool show = ending ? !BannerShowing() : open_ || Held();
    // Before the ending either open_ or the key is enough, so releasing the key keeps a toggled
    // board open. During the ending neither counts, so the close button and the backdrop no longer
    // hide it.
    if (c->activeSelf() != show) c->SetActive(show);
}

}  // namespace quillet
