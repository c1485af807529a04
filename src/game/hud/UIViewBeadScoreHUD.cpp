#include "game/hud/UIViewBeadScoreHUD.h"

#include "engine/Machine.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterState.h"
#include "game/hud/HudFormat.h"
#include "game/hud/HudLocal.h"
#include "game/hud/HudText.h"
#include "game/match/ScoreBoardController.h"
#include "game/match/TimeController.h"
#include "services/room/RoomService.h"

namespace quillet {

using ui::UiSystem;

void UIViewBeadScoreHUD::Describe(Fields<UIViewBeadScoreHUD>& f) {
    f.add("canvasTemplate", &UIViewBeadScoreHUD::canvasTemplate)
        .add("rowTemplate", &UIViewBeadScoreHUD::rowTemplate)
        .add("rowCount", &UIViewBeadScoreHUD::rowCount)
        .add("rowSpacing", &UIViewBeadScoreHUD::rowSpacing)
        .add("refreshInterval", &UIViewBeadScoreHUD::refreshInterval)
        .add("myColor", &UIViewBeadScoreHUD::myColor)
        .add("allyColor", &UIViewBeadScoreHUD::allyColor)
        .add("enemyColor", &UIViewBeadScoreHUD::enemyColor)
        .add("scoreColor", &UIViewBeadScoreHUD::scoreColor);
}

void UIViewBeadScoreHUD::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    rowBuilder_.setName(rowTemplate);
    GameObject* canvas = canvasBuilder_.Build(machine(), &transform());
    if (!canvas) return;
    canvas_ = canvas;
    GameObject* list = UiSystem::FindObject(*canvas, "Panel/Rows");
    for (GameObject* row : rowBuilder_.BuildRankedRows(machine(), list, rowCount, rowSpacing))
        rows_.emplace_back(row);
    canvas->SetActive(false);
}

std::vector<std::string> UIViewBeadScoreHUD::names() const {
    std::vector<std::string> out;
    for (const Ref<GameObject>& row : rows_)
        if (row && row->activeSelf())
            if (auto* t = UiSystem::Find<ui::Text>(*row, "Name")) out.push_back(t->text);
    return out;
}

void UIViewBeadScoreHUD::UpdateScoreBoard() {
    RoomService* r = HudLocal::Room(machine());
    auto* timer = TimeController::Instance(machine());
    // Through the end of the match the ranking keeps the standings it had.
    if (!r || !r->isConnected() || (timer && timer->timerMode == TimerModeType::ENDING)) return;
    std::vector<CharacterScore*> ranking =
        ScoreBoardController::GetCurrentScoreListForIO(machine());
    CharacterState* hero = HudLocal::Hero(machine());
    CharacterTeamType myTeam = HudLocal::TeamOf(hero);
    for (size_t i = 0; i < rows_.size(); ++i) {
        GameObject* row = rows_[i].get();
        if (!row) continue;
        bool on = i < ranking.size();
        if (row->activeSelf() != on) row->SetActive(on);
        if (!on) continue;
        CharacterScore* s = ranking[i];
        CharacterState* who =
            s->characterState ? s->characterState.get() : s->GetComponent<CharacterState>();
        bool mine = who && who == hero;
        bool ally = !mine && myTeam != CharacterTeamType::NONE && HudLocal::TeamOf(who) == myTeam;
        if (auto* t = UiSystem::Find<ui::Text>(*row, "Name")) {
            std::string name = who && who->characterName ? who->characterName->NickName() : "";
            SetFittedText(*t, name);
            t->color = mine ? myColor : ally ? allyColor : enemyColor;
        }
        if (auto* t = UiSystem::Find<ui::Text>(*row, "Score")) {
            std::string points = HudFormat::PointsText(s->Score());
            if (t->text != points) t->text = points;
            t->color = scoreColor;
        }
    }
}

void UIViewBeadScoreHUD::LateUpdate() {
    GameObject* c = canvas_.get();
    if (!c) return;
    bool io = HudLocal::Mode(machine()) == GameplayModeType::F4A_IO && HudLocal::Hero(machine());
    if (c->activeSelf() != io) {
        c->SetActive(io);
        sinceRefresh_ = 1e9;
    }
    if (!io) return;
    sinceRefresh_ += machine().clock().unscaledDeltaTime();
    if (sinceRefresh_ < refreshInterval) return;
    sinceRefresh_ = 0;
    UpdateScoreBoard();
}

}  // namespace quillet
