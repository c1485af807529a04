/*
 * Raises the end banner when the match timer enters its ending mode, then fades and hides it.
 * Update polls for that moment and picks the images by game mode: the team result from the score
 * board, or the hero's place in the current ranking. Both ways end in Activate, which swaps the
 * visible items, and a routine then takes over the canvas until it is hidden. The
 * isEndingMenuShown_ flag is never reset here, so one instance shows the banner once.
 */
#include "game/hud/UIViewWinLose.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/UiSystem.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterState.h"
#include "game/hud/HudLocal.h"
#include "game/match/ScoreBoardController.h"
#include "game/match/TimeController.h"

namespace quillet {

using ui::UiSystem;

void UIViewWinLose::Describe(Fields<UIViewWinLose>& f) {
    f.add("canvasTemplate", &UIViewWinLose::canvasTemplate)
        .add("itemsForWin", &UIViewWinLose::itemsForWin)
        .add("itemsForLose", &UIViewWinLose::itemsForLose)
        .add("itemsForDraw", &UIViewWinLose::itemsForDraw)
        .add("itemsFor1", &UIViewWinLose::itemsFor1)
        .add("itemsFor2", &UIViewWinLose::itemsFor2)
        .add("itemsFor3", &UIViewWinLose::itemsFor3)
        .add("itemsFor4", &UIViewWinLose::itemsFor4)
        .add("showTime", &UIViewWinLose::showTime)
        .add("fadeTime", &UIViewWinLose::fadeTime);
}

void UIViewWinLose::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    canvas_ = canvasBuilder_.Build(machine(), &transform());
    if (GameObject* c = canvas_.get()) c->SetActive(false);
}

bool UIViewWinLose::showing() const {
    return canvas_ && canvas_->activeSelf();
}

float UIViewWinLose::alpha() const {
    // A canvas without an AlphaGroup reads as fully opaque, and SetAlpha then does nothing: such a
    // banner skips the visible fade but still disappears at the end of it.
    auto* group = canvas_ ? canvas_->GetComponent<ui::AlphaGroup>() : nullptr;
    return group ? group->alpha : 1.0f;
}

void UIViewWinLose::SetAlpha(float alpha) {
    if (auto* group = canvas_ ? canvas_->GetComponent<ui::AlphaGroup>() : nullptr)
        group->alpha = std::clamp(alpha, 0.0f, 1.0f);
}

std::vector<std::string> UIViewWinLose::activeItems() const {
    std::vector<std::string> on;
    GameObject* c = canvas_.get();
    if (!c) return on;
    for (auto* list : {&itemsForWin, &itemsForLose, &itemsForDraw, &itemsFor1, &itemsFor2,
                       &itemsFor3, &itemsFor4})
        for (const std::string& path : *list)
            if (GameObject* o = UiSystem::FindObject(*c, path); o && o->activeSelf())
                on.push_back(path);
    return on;
}

void UIViewWinLose::Activate(const std::vector<std::string>& items) {
    GameObject* c = canvas_.get();
    if (!c) return;
    // The items of all seven lists go off before the chosen ones go on, so a path that appears in
    // several lists still ends up active when its list is picked.
    for (auto* list : {&itemsForWin, &itemsForLose, &itemsForDraw, &itemsFor1, &itemsFor2,
                       &itemsFor3, &itemsFor4})
        for (const std::string& path : *list)
            if (GameObject* o = UiSystem::FindObject(*c, path)) o->SetActive(false);
    for (const std::string& path : items)
        if (GameObject* o = UiSystem::FindObject(*c, path)) o->SetActive(true);
}

void UIViewWinLose::ShowWinLoseDrawImages() {
    auto* board = ScoreBoardController::Instance(machine());
    // Draw is the fallback: it also shows when there is no score board to ask.
    if (board && board->DoesMyTeamWin())
        Activate(itemsForWin);
    else if (board && board->DoesMyTeamLose())
        Activate(itemsForLose);
    else
        Activate(itemsForDraw);
}

void UIViewWinLose::Show1234Images() {
    Machine& m = machine();
    bool io = HudLocal::Mode(m) == GameplayModeType::F4A_IO;
    auto ranking = io ? ScoreBoardController::GetCurrentScoreListForIO(m)
                      : ScoreBoardController::GetCurrentScoreListForRumble(m);
    CharacterState* hero = HudLocal::Hero(m);
    size_t place = ranking.size();
    for (size_t i = 0; i < ranking.size(); ++i)
        if (hero && ranking[i]->GetComponent<CharacterState>() == hero) place = i;
    // The place counts from 0, so index 2 is third and shows itemsFor3, while index 3 and beyond
    // share itemsFor4.
    Activate(place == 0 ? itemsFor1 : place == 1 ? itemsFor2 : place == 2 ? itemsFor3 : itemsFor4);
}

void UIViewWinLose::Update() {
    if (isEndingMenuShown_ || !canvas_) return;
    auto* timer = TimeController::Instance(machine());
    // Returning before the flag is set keeps the check running in later frames until the timer
    // reaches ENDING.
    if (!timer || timer->timerMode != TimerModeType::ENDING) return;
    canvas_->SetActive(true);
    SetAlpha(1.0f);
    if (HudLocal::Mode(machine()) == GameplayModeType::TEAM_DEATHMATCH)
        ShowWinLoseDrawImages();
    else
        Show1234Images();
    StartRoutine(HideThisAfterCrossFade());
    isEndingMenuShown_ = true;
}

Routine UIViewWinLose::HideThisAfterCrossFade() {
    // Real time here and unscaled time in the loop keep the banner's length the same if the game's
    // time scale changes at the end.
    co_await WaitRealtime(showTime);
    SetAlpha(1.0f);
    double elapsed = 0;
    // With fadeTime 1, an elapsed 0.25 gives alpha 0.75; a last step to 1.02 gives -0.02, which
    // SetAlpha clamps to 0. A fadeTime of 0 skips the loop, and with it the division.
    while (elapsed < fadeTime) {
        co_await NextFrame();
        elapsed += machine().clock().unscaledDeltaTime();
        SetAlpha(static_cast<float>(1.0 - elapsed / fadeTime));
    }
    if (GameObject* c = canvas_.get()) c->SetActive(false);
}

}  // namespace quillet
