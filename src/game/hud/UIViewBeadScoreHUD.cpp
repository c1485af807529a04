/*
 * Supplies the io ranking to the list base class and decides when its canvas is seen. Awake builds
 * the canvas hidden; LateUpdate then compares it each frame with the mode and the local hero, and
 * acts on a change. The base calls back for the ranking, the property keys and the filling of
 * rows.
 */
#include "game/hud/UIViewBeadScoreHUD.h"

#include "engine/Machine.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/character/CharacterScore.h"
#include "game/hud/HudLocal.h"
#include "game/hud/ListItemScoreIO.h"
#include "game/match/PlayerPropertyKeys.h"
#include "game/match/ScoreBoardController.h"

namespace quillet {

void UIViewBeadScoreHUD::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    if (GameObject* canvas = canvasBuilder_.Build(machine(), &transform())) {
        canvas_ = canvas;
        canvas->SetActive(false);
    }
}

std::vector<std::string> UIViewBeadScoreHUD::names() const {
    std::vector<std::string> out;
    for (const Ref<ListItemScore>& row : itemList())
        if (row && row->gameObject().activeSelf())
            if (auto* t = ui::UiSystem::Find<ui::Text>(row->gameObject(), row->nameText))
                out.push_back(t->text);
    return out;
}

std::vector<CharacterScore*> UIViewBeadScoreHUD::Ranking() {
    return ScoreBoardController::GetCurrentScoreListForIO(machine());
}

std::vector<std::string_view> UIViewBeadScoreHUD::PropertyKeys() const {
    return {PlayerPropertyKeys::scoreBead, PlayerPropertyKeys::team};
}

void UIViewBeadScoreHUD::Fill(ListItemScore& row, CharacterScore& score, const std::string& name,
                              bool isMine, bool isEnemy) {
    // UpdateEntity is not virtual, so a call through ListItemScore would write the score as a
    // plain number in the row's colour and leave the rank hidden; the cast picks the bead row's
    // own version.
    if (auto* r = dynamic_cast<ListItemBeadCount*>(&row))
        r->UpdateEntity(name, score.Score(), isMine, isEnemy);
    else
        row.UpdateEntity(name, score.Score(), isMine, isEnemy);
}

void UIViewBeadScoreHUD::LateUpdate() {
    GameObject* c = canvas_.get();
    if (!c) return;
    bool io = HudLocal::Mode(machine()) == GameplayModeType::F4A_IO && HudLocal::Hero(machine());
    if (c->activeSelf() == io) return;
    c->SetActive(io);
    // The redraw is asked for only on the frame the canvas turns on.
    if (io) DelayedRedraw();
}

}  // namespace quillet
