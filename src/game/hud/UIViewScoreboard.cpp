#include "game/hud/UIViewScoreboard.h"

#include "engine/Machine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterState.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/hud/HudFormat.h"
#include "game/hud/HudLocal.h"
#include "game/hud/HudText.h"
#include "game/match/ScoreBoardController.h"
#include "game/match/TimeController.h"
#include "services/room/RoomService.h"

namespace quillet {

using ui::UiSystem;

void UIViewScoreboard::Describe(Fields<UIViewScoreboard>& f) {
    f.add("canvasTemplate", &UIViewScoreboard::canvasTemplate)
        .add("rowTemplate", &UIViewScoreboard::rowTemplate)
        .add("holdButtonPath", &UIViewScoreboard::holdButtonPath)
        .add("rowCount", &UIViewScoreboard::rowCount)
        .add("rowSpacing", &UIViewScoreboard::rowSpacing)
        .add("refreshInterval", &UIViewScoreboard::refreshInterval)
        .add("myColor", &UIViewScoreboard::myColor)
        .add("allyColor", &UIViewScoreboard::allyColor)
        .add("enemyColor", &UIViewScoreboard::enemyColor)
        .add("scoreColor", &UIViewScoreboard::scoreColor);
}

void UIViewScoreboard::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    rowBuilder_.setName(rowTemplate);
    GameObject* canvas = canvasBuilder_.Build(machine(), &transform());
    if (!canvas) return;
    canvas_ = canvas;
    GameObject* list = UiSystem::FindObject(*canvas, "Panel/Rows");
    for (GameObject* row : rowBuilder_.BuildRankedRows(machine(), list, rowCount, rowSpacing))
        rowObjects_.emplace_back(row);
    rows_.assign(rowObjects_.size(), RowView{});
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

void UIViewScoreboard::CharacterLeft() {
    ScoreboardViews::CharacterLeft();
    dirty_ = true;
}

void UIViewScoreboard::InitializeBeadHud() {
    ScoreboardViews::InitializeBeadHud();
    dirty_ = true;
}

std::vector<UIViewScoreboard::RowView> UIViewScoreboard::rows() const {
    return rows_;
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
    if (leaving_ || !r || !r->isConnected() || (net && net->applicationQuitting)) return;
    leaving_ = true;
    open_ = false;
    machine().log().Info("UIViewScoreboard.Leave: " + r->roomName());
    r->Disconnect();
}

void UIViewScoreboard::UpdateScoreBoard() {
    RoomService* r = HudLocal::Room(machine());
    if (frozen_ || !r || !r->isConnected()) return;
    Redraw();
}

void UIViewScoreboard::Redraw() {
    Machine& m = machine();
    bool io = HudLocal::Mode(m) == GameplayModeType::F4A_IO;
    bool teamMode = HudLocal::Mode(m) == GameplayModeType::TEAM_DEATHMATCH;
    std::vector<CharacterScore*> ranking =
        io ? ScoreBoardController::GetCurrentScoreListForIO(m)
           : ScoreBoardController::GetCurrentScoreListForRumble(m);
    CharacterState* hero = HudLocal::Hero(m);
    CharacterTeamType myTeam = HudLocal::TeamOf(hero);
    for (size_t i = 0; i < rowObjects_.size(); ++i) {
        GameObject* row = rowObjects_[i].get();
        if (!row) continue;
        RowView view;
        if (i < ranking.size()) {
            CharacterScore* s = ranking[i];
            CharacterState* who = s->characterState.get();
            if (!who) who = s->GetComponent<CharacterState>();
            view.name = who && who->characterName ? who->characterName->NickName() : "";
            if (view.name.empty()) view.name.assign(1, '-');
            view.isMine = who && who == hero;
            view.isAlly = !view.isMine && teamMode && myTeam != CharacterTeamType::NONE &&
                          HudLocal::TeamOf(who) == myTeam;
            if (io) {
                view.score = HudFormat::PointsText(s->Score());
            } else {
                view.kills = std::to_string(s->KillCount());
                view.deaths = std::to_string(s->DieCount());
                view.assists = std::to_string(s->AssistCount());
                view.score = std::to_string(s->Score());
            }
        }
        bool on = !view.name.empty();
        if (row->activeSelf() != on) row->SetActive(on);
        const Color& colour = view.isMine ? myColor : view.isAlly ? allyColor : enemyColor;
        auto put = [&](const char* label, const std::string& value, const Color& c) {
            if (GameObject* o = UiSystem::FindObject(*row, label)) {
                if (o->activeSelf() != !value.empty()) o->SetActive(!value.empty());
                if (auto* t = o->GetComponent<ui::Text>()) {
                    SetFittedText(*t, value);
                    t->color = c;
                }
            }
        };
        put("Name", view.name, colour);
        put("Kills", view.kills, colour);
        put("Deaths", view.deaths, colour);
        put("Assists", view.assists, colour);
        // The io board's points are always in the points' blue.
        put("Score", view.score, io ? scoreColor : colour);
        rows_[i] = std::move(view);
    }
    if (GameObject* c = canvas_.get()) {
        // The io board ranks by points alone.
        for (const char* column :
             {"Panel/Header/Kills", "Panel/Header/Deaths", "Panel/Header/Assists"})
            if (GameObject* h = UiSystem::FindObject(*c, column); h && h->activeSelf() == io)
                h->SetActive(!io);
        if (GameObject* leave = UiSystem::FindObject(*c, "Panel/Leave");
            leave && leave->activeSelf() == io)
            leave->SetActive(!io);
    }
}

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
    int place = 0;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].isMine) place = static_cast<int>(i) + 1;
    if (place == 0) {
        title->SetLocalisationKey("UI.Ingame.timer_ending");
        return;
    }
    title->SetLocalisationKey("UI.Ingame.result_place");
    title->SetFormatArgs({place});
}

bool UIViewScoreboard::BannerShowing() const {
    GameObject* banner = UiSystem::FindObject(machine(), kBannerCanvas);
    return banner && banner->activeInHierarchy();
}

void UIViewScoreboard::LateUpdate() {
    GameObject* c = canvas_.get();
    if (!c) return;
    auto* timer = TimeController::Instance(machine());
    TimerModeType phase = timer ? timer->timerMode : TimerModeType::NONE;
    bool ending = phase == TimerModeType::ENDING;
    if (ending && !frozen_) {
        // The standings as the fight ended: later changes do not move the board.
        UpdateScoreBoard();
        frozen_ = true;
        ShowResultTitle();
    }
    // Through the end banner the board waits; from then on it stays.
    bool show = ending ? !BannerShowing() : open_ || Held();
    if (c->activeSelf() != show) {
        c->SetActive(show);
        if (show) dirty_ = true;
    }
    if (!show || frozen_) return;
    sinceRefresh_ += machine().clock().unscaledDeltaTime();
    if (dirty_ || sinceRefresh_ >= refreshInterval) {
        dirty_ = false;
        sinceRefresh_ = 0;
        UpdateScoreBoard();
    }
}

}  // namespace quillet
