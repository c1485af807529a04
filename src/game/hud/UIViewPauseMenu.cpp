/*
 * Opens a menu when the own hero dies in the io mode, runs the countdown of the offer to come
 * back, and ends in a resumed game or a room disconnect. Update drives it each frame: first the
 * back key, then the hero's state, then the countdown. ShowMenu fills the score and rank cards and
 * picks the variant. An advert stops the countdown, and OnShowAds either closes the menu or lets
 * the countdown go on.
 */
#include "game/hud/UIViewPauseMenu.h"

#include <algorithm>
#include <cmath>

#include "engine/Machine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterState.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/hud/HudLocal.h"
#include "game/match/ScoreBoardController.h"
#include "game/match/TimeController.h"
#include "game/presentation/InterstitialRewardedManager.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup.h"
#include "services/room/RoomService.h"

namespace quillet {

using ui::UiSystem;

void UIViewPauseMenu::Describe(Fields<UIViewPauseMenu>& f) {
    f.add("canvasTemplate", &UIViewPauseMenu::canvasTemplate)
        .add("timeLeft", &UIViewPauseMenu::timeLeft)
        .add("itemsToHideForEnding", &UIViewPauseMenu::itemsToHideForEnding)
        .add("itemsToShowForEnding", &UIViewPauseMenu::itemsToShowForEnding);
}

const char* UIViewPauseMenu::RankSuffix(int rank) {
    switch (rank) {
        case 1:
            return "st";
        case 2:
            return "nd";
        case 3:
            return "rd";
        default:
            return "th";
    }
}

void UIViewPauseMenu::Awake() {
    // The countdown runs on this copy, so the configured timeLeft stays as it was. Filling it once
    // is enough, because a later opening of the menu starts no countdown.
    timeLeft_ = timeLeft;
    canvasBuilder_.setName(canvasTemplate);
    Ref<UIViewPauseMenu> self(this);
    if (GameObject* canvas = canvasBuilder_.Build(machine(), &transform())) {
        canvas_ = canvas;
        // The handler copies self and fn because bind's parameters are gone by the time of a
        // click. The canvas is used by reference, which holds only while Awake runs.
        auto bind = [&](const char* path, void (UIViewPauseMenu::*fn)()) {
            if (auto* b = UiSystem::Find<ui::Button>(*canvas, path))
                b->onClick = [self, fn] {
                    if (self) (self.get()->*fn)();
                };
        };
        bind("Panel/Resurrect", &UIViewPauseMenu::OnResurrectButtonClick);
        bind("Panel/Quit", &UIViewPauseMenu::OnQuitButtonClick);
        bind("Panel/Quit After Game", &UIViewPauseMenu::OnQuitButtonClick);
        auto label = [&](const char* path, const char* key) {
            if (auto* t = UiSystem::Find<ui::Text>(*canvas, path)) t->SetLocalisationKey(key);
        };
        label("Panel/Quit/Label", "UI.Ingame.Quit");
        label("Panel/Quit After Game/Label", "UI.Ingame.Quit");
        label("Panel/Resurrect/Label", "UI.Ingame.Resume");
        canvas->SetActive(false);
    }
}

bool UIViewPauseMenu::showing() const {
    return canvas_ && canvas_->activeSelf();
}

bool UIViewPauseMenu::alertShowing() const {
    // A popup on its way out still counts: the back key that closes it asks nothing new.
    for (UIPopup* popup : machine().scenes().FindObjectsOfType<UIPopup>())
        if (popup->gameObject().activeInHierarchy()) return true;
    return false;
}

bool UIViewPauseMenu::CoverShowing() const {
    return UIManager::CanvasShowing(machine(), UIManager::kLoadingCanvas) ||
           UIManager::CanvasShowing(machine(), UIManager::kFadeCanvas);
}

// A missing canvas or path is skipped silently, so the templates may leave parts out. SetActive is
// called just when the object's own flag differs.
void UIViewPauseMenu::SetShown(std::string_view path, bool shown) {
    if (GameObject* c = canvas_.get())
        if (GameObject* o = UiSystem::FindObject(*c, path); o && o->activeSelf() != shown)
            o->SetActive(shown);
}

void UIViewPauseMenu::SetText(std::string_view path, const std::string& value) {
    if (GameObject* c = canvas_.get())
        if (auto* t = UiSystem::Find<ui::Text>(*c, path)) t->text = value;
}

void UIViewPauseMenu::Update() {
    Machine& m = machine();
    // This test comes before the mode check below, so the quit question works in every mode and
    // without a hero.
    if (m.input().backPressed() && !showing() && !CoverShowing() && !alertShowing())
        if (auto* ui = UIManager::Instance(m)) {
            Ref<UIViewPauseMenu> self(this);
            ui->ShowAlertLocalized(
                "UI.Message.quit_check",
                [self] {
                    if (self) self->OnQuit();
                },
                [] {});
        }
    RoomService* r = HudLocal::Room(m);
    CharacterState* hero = HudLocal::Hero(m);
    // The hero reads DEAD for many frames, so deathHandled_ lets one death open the menu once,
    // even after the menu is hidden again. Seeing the hero ALIVE rearms it. If ShowMenu returns
    // early the flag stays clear, and the next frame tries again.
    if (HudLocal::Mode(m) == GameplayModeType::F4A_IO && r && r->isConnected() && hero) {
        CharacterStateType state = hero->CurrentState();
        if (state == CharacterStateType::DEAD && !showing() && !deathHandled_)
            ShowMenu();
        else if (state == CharacterStateType::ALIVE)
            deathHandled_ = false;
    }
    if (!isCountDown_) return;
    // The test precedes the subtraction, so the frame that uses up the time still updates the
    // label and the quit follows on the next one.
    if (timeLeft_ <= 0) {
        isCountDown_ = false;
        QuitIngame();
        return;
    }
    timeLeft_ -= static_cast<float>(m.clock().deltaTime());
    // Whole seconds are rounded down: 9.98 shows 9, and the last second shows 0. The clamp keeps
    // an overshoot such as -0.01 from showing -1, and the label is written just when the number
    // changes.
    int whole = std::max(static_cast<int>(std::floor(timeLeft_)), 0);
    if (whole != previousTimeLeft_) {
        previousTimeLeft_ = whole;
        SetText("Panel/Countdown/Value", std::to_string(whole));
    }
}

void UIViewPauseMenu::ShowMenu() {
    Machine& m = machine();
    auto* timer = TimeController::Instance(m);
    CharacterState* hero = HudLocal::Hero(m);
    // Leaving here changes no state, so the death stays unhandled and the menu can still open
    // later.
    if (!timer || timer->timerMode == TimerModeType::NONE || !hero || !canvas_) return;
    CharacterScore* own = hero->characterScore.get();
    if (!own) own = hero->GetComponent<CharacterScore>();
    int score = own ? own->Score() : 0;
    auto* account = ServerNetworkManager::Instance(m);
    int stored = account ? account->Account().bestScore : 0;
    SetText("Panel/Score Card/Value", std::to_string(score));
    // A stored best of 120 and a score of 150 show 150 with the icon; a score of 120 shows 120
    // without it. Without an account the stored best counts as 0.
    SetText("Panel/Score Card/Best", std::to_string(std::max(stored, score)));
    SetShown("Panel/Score Card/Best Icon", score > stored);
    int rank = 0;
    auto ranking = ScoreBoardController::GetCurrentScoreListForIO(m);
    // The rank is the list position plus one, so index 2 gives 3 and "rd". It stays 0 when the own
    // score is not in the ranking.
    for (size_t i = 0; i < ranking.size(); ++i)
        if (ranking[i] == own) rank = static_cast<int>(i) + 1;
    SetText("Panel/Rank Card/Value", std::to_string(rank));
    SetText("Panel/Rank Card/Suffix", RankSuffix(rank));
    if (auto* board = ScoreBoardController::Instance(m)) board->TrySaveResult();
    // The flag is read here and set after the branch, so the first opening takes the offer and
    // later ones the ending variant.
    if (!isPauseMenuShownBefore_) {
        isCountDown_ = true;
        offered_ = true;
        HideAndShowButtonsForEnding(false);
    } else {
        isCountDown_ = false;
        offered_ = false;
        HideAndShowButtonsForEnding(true);
    }
    isPauseMenuShownBefore_ = true;
    deathHandled_ = true;
    // Alerts are closed before the menu appears, which includes a quit question that the back key
    // raised earlier.
    if (auto* ui = UIManager::Instance(m)) ui->CloseAllAlert();
    canvas_->SetActive(true);
    m.log().Info("UIViewPauseMenu.ShowMenu: score " + std::to_string(score) + ", rank " +
                 std::to_string(rank));
}

// Both lists are applied on every call, one with the opposite value of the other, so a call fully
// sets the variant whatever was shown before.
void UIViewPauseMenu::HideAndShowButtonsForEnding(bool ending) {
    for (const std::string& path : itemsToHideForEnding) SetShown(path, !ending);
    for (const std::string& path : itemsToShowForEnding) SetShown(path, ending);
}

void UIViewPauseMenu::Hide() {
    if (GameObject* c = canvas_.get()) c->SetActive(false);
}

void UIViewPauseMenu::OnResurrectButtonClick() {
    // The ending variant has offered_ false, so a click there does nothing; neither does one
    // during an advert or after quitting began.
    if (isAdShowing_ || !offered_ || isQuiting_) return;
    isCountDown_ = false;
    ShowAds();
}

void UIViewPauseMenu::ShowAds() {
    // Set before anything else because the path without a manager calls OnShowAds directly, which
    // clears it again.
    isAdShowing_ = true;
    auto* adverts = InterstitialRewardedManager::Instance(machine());
    if (!adverts) {
        OnShowAds(ads::AdvertOutcome::Failed);
        return;
    }
    adverts->Init();
    Ref<UIViewPauseMenu> self(this);
    adverts->ShowAds([self](ads::AdvertOutcome outcome) {
        if (self) self->OnShowAds(outcome);
    });
}

void UIViewPauseMenu::OnShowAds(ads::AdvertOutcome outcome) {
    isAdShowing_ = false;
    machine().log().Info("UIViewPauseMenu.OnShowAds: " +
                         std::string(ads::AdvertOutcomeName(outcome)));
    // Hiding leaves deathHandled_ set, so Update does not reopen the menu while the hero is still
    // DEAD.
    if (outcome == ads::AdvertOutcome::Finished) {
        offered_ = false;
        Hide();  // the hero's respawn goes on
    } else {
        isCountDown_ = true;  // from where it stopped
    }
}

void UIViewPauseMenu::OnQuitButtonClick() {
    // A quit click during an advert is ignored; the advert's outcome decides how the menu goes on.
    if (isAdShowing_) return;
    isCountDown_ = false;
    QuitIngame();
}

void UIViewPauseMenu::QuitIngame() {
    if (isQuiting_) return;
    isQuiting_ = true;
    Machine& m = machine();
    auto* timer = TimeController::Instance(m);
    auto* net = RealtimeNetworkManager::Instance(m);
    RoomService* r = HudLocal::Room(m);
    // A room that is rejoining is disconnected as well, not just a connected one.
    if (!timer || timer->timerMode == TimerModeType::NONE || (net && net->applicationQuitting) ||
        !r || (!r->isConnected() && !r->rejoining()))
        return;
    m.log().Info("UIViewPauseMenu.QuitIngame: " + r->roomName());
    r->Disconnect();
}

void UIViewPauseMenu::OnQuit() {
    machine().log().Info("Quillet.io: Goodbye!");
    machine().Quit();
}

}  // namespace quillet
