/*
 * Puts the lobby's screen on the scene's UIManager and popup components. OpenPopup looks for the
 * matching component, records the request and fills the popup; when the scene has none, the
 * headless base class gets the request instead. Update advances the fade that FadeIn starts,
 * clears the popup records on the back key and presses a button on settled alerts when an answer
 * is set. FadeIn, FadeOut and Update share the fade state, and the opacity reaches the layer
 * through SetFadeAlpha.
 */
#include "game/outgame/OutgameScreenUi.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/outgame/OutgameActions.h"
#include "game/outgame/PageOpen.h"
#include "game/outgame/popups/UIPopupBoxOpen.h"
#include "game/outgame/popups/UIPopupCoupon.h"
#include "game/outgame/popups/UIPopupGameReward.h"
#include "game/outgame/popups/UIPopupInventory.h"
#include "game/outgame/popups/UIPopupNews.h"
#include "game/outgame/popups/UIPopupNickname.h"
#include "game/outgame/popups/UIPopupResult.h"
#include "game/outgame/popups/UIPopupShop.h"
#include "game/outgame/popups/UIPopupWeeklyReward.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup.h"
#include "game/ui/UIPopupAlert.h"

namespace quillet {

void OutgameScreenUi::Awake() {
    TakeAnswers();
    // The lobby opens covered in black; the sign-in lifts it.
    ShowCanvas(kFadeCanvas);
    // Set outright, so the cover does not depend on the opacity the image was left with.
    SetFadeAlpha(1);
}

void OutgameScreenUi::Update() {
    if (fade_ == Fade::In) {
        // With a fade of 0.75 s, 0.3 s after FadeIn t is 0.4 and the alpha 0.6. The clamp keeps a
        // late frame from giving a negative alpha, while the unclamped t decides the end.
        const double t = (machine().clock().unscaledTime() - fadeStarted_) / kFadeSeconds;
        SetFadeAlpha(static_cast<float>(1 - std::clamp(t, 0.0, 1.0)));
        if (t >= 1) {
            fade_ = Fade::Still;
            // A transparent layer must still be hidden: as long as it counts as showing, the back
            // key below is ignored.
            HideCanvas(kFadeCanvas);
        }
    }
    // The back key closes the popups' records as the framework closes its popups.
    if (machine().input().backPressed() && !IsCanvasShowing(kLoadingCanvas) &&
        !IsCanvasShowing(kFadeCanvas))
        CloseAllPopupRecords();
    AnswerSignInMethod();
    if (alertAnswer != "accept" && alertAnswer != "cancel") return;
    auto* manager = UIManager::Instance(machine());
    if (!manager) return;
    for (UIPopupAlert* alert : manager->OpenAlerts()) {
        // An alert that has not settled is passed over and looked at again next frame, since
        // alertAnswer stays set.
        if (!alert->isSettled()) continue;
        machine().log().Info("OutgameUi.Alert: " + alertAnswer + ": " + alert->text());
        // "cancel" on an alert without a cancel action has no second button to press, so the alert
        // is simply closed.
        if (alertAnswer == "accept")
            alert->OnAcceptButton();
        else if (alert->OnCancelAction)
            alert->OnCancelButton();
        else
            alert->Close();
    }
}

// Without a UIManager the call does nothing.
void OutgameScreenUi::ShowCanvas(std::string_view name) {
    if (auto* manager = UIManager::Instance(machine())) manager->ShowCanvas(name);
}

void OutgameScreenUi::HideCanvas(std::string_view name) {
    if (auto* manager = UIManager::Instance(machine())) manager->HideCanvas(name);
}

bool OutgameScreenUi::IsCanvasShowing(std::string_view name) const {
    return UIManager::CanvasShowing(machine(), name);
}

bool OutgameScreenUi::IsAnyPopupActive() const {
    // A closing popup still counts: the back key that closes it must not ask to quit.
    for (UIPopup* popup : machine().scenes().FindObjectsOfType<UIPopup>())
        if (popup->gameObject().activeInHierarchy()) return true;
    // Popups kept only as records have no object in the scene, so the base class is asked about
    // them as well.
    return HeadlessOutgameUi::IsAnyPopupActive();
}

// Without a UIManager the text ends up in the log as a warning and neither callback is called.
void OutgameScreenUi::ShowAlert(const std::string& text, std::function<void()> onOk,
                                std::function<void()> onCancel, bool overFade,
                                std::string_view secondLabelKey) {
    auto* manager = UIManager::Instance(machine());
    if (!manager) {
        machine().log().Warning("OutgameScreenUi.ShowAlert: no UIManager: " + text);
        return;
    }
    machine().log().Info("OutgameUi.ShowAlert: " + text);
    UIPopupAlert* alert = manager->ShowAlert(text, std::move(onOk), std::move(onCancel), overFade);
    // The manager takes no label, so a different one is put on after the alert exists; an empty
    // key keeps the label it came with.
    if (!alert || secondLabelKey.empty()) return;
    if (auto* label = ui::UiSystem::Find<ui::Text>(alert->gameObject(), "Panel/Cancel/Label"))
        label->SetLocalisationKey(std::string(secondLabelKey));
}

// Only notes the start; Update does the lifting. It does not show the layer, so it relies on Awake
// or FadeOut having done so. A second call during a fade starts again from full black.
void OutgameScreenUi::FadeIn() {
    fade_ = Fade::In;
    fadeStarted_ = machine().clock().unscaledTime();
}

// Covers at once, without a ramp. A lift still running has to be stopped first, or the next Update
// would lower the alpha again and finally hide the layer.
void OutgameScreenUi::FadeOut() {
    fade_ = Fade::Still;
    ShowCanvas(kFadeCanvas);
    SetFadeAlpha(1);
}

namespace {

// A missing key takes the default given here, such as 1500 for elo. value() throws when j is not
// an object or when a key that is present holds another type.
BattleResult RowFrom(const nlohmann::json& j) {
    BattleResult row;
    row.playerName = j.value("playerName", "");
    row.isMine = j.value("isMine", false);
    row.isAlly = j.value("isAlly", false);
    row.belongsToWinnerTeam = j.value("belongsToWinnerTeam", false);
    row.belongsToLoserTeam = j.value("belongsToLoserTeam", false);
    row.belongsToLocalPlayerCharacterTeam = j.value("belongsToLocalPlayerCharacterTeam", false);
    row.kills = j.value("kills", 0);
    row.deaths = j.value("deaths", 0);
    row.assists = j.value("assists", 0);
    row.score = j.value("score", 0);
    row.elo = j.value("elo", 1500);
    return row;
}

}  // namespace

// A case returns once a scene popup has taken the request; a break means none did, and the call at
// the end passes the same values to the base class. The record is made before the popup opens.
void OutgameScreenUi::OpenPopup(LobbyPopup popup, const nlohmann::json& values) {
    Machine& m = machine();
    switch (popup) {
        case LobbyPopup::NickName:
            if (auto* p = UIManager::FindPopup<UIPopupNickname>(m)) {
                Record(popup, values, false);
                p->Open();
                return;
            }
            break;
        case LobbyPopup::AuthMethodSelect:
            // Unless the executable answers it, the player chooses.
            if (auto* p = UIManager::FindPopup<UIPopupSelectAuthMethod>(m);
                p && signInMethod != "guest" && signInMethod != "platform") {
                Record(popup, values, false);
                p->Open();
                return;
            }
            break;
        case LobbyPopup::News:
            if (auto* p = UIManager::FindPopup<UIPopupNews>(m)) {
                Record(popup, values, false);
                // The link comes from the backend: only a web address is opened.
                Machine* machine = &m;
                // The popup keeps this callback after the call returns, so it captures a pointer
                // by value and nothing from this stack frame.
                p->openLink = [machine](const std::string& address) {
                    PageOpen::OpenUrl(*machine, address);
                };
                p->Open();
                return;
            }
            break;
        case LobbyPopup::GameReward:
            if (auto* p = UIManager::FindPopup<UIPopupGameReward>(m)) {
                Record(popup, values, false);
                p->Open();
                // The values must be a JSON object here, as value() throws on anything else, null
                // included.
                p->Refresh(values.value("rewardCoin", 0));
                return;
            }
            break;
        case LobbyPopup::WeeklyReward:
            if (auto* p = UIManager::FindPopup<UIPopupWeeklyReward>(m)) {
                Record(popup, values, false);
                p->Open();
                p->Refresh(values.value("previousElo", 0), values.value("receivedBox", 0));
                return;
            }
            break;
        case LobbyPopup::MatchResult:
            if (auto* p = UIManager::FindPopup<UIPopupResult>(m)) {
                Record(popup, values, false);
                std::vector<BattleResult> rows;
                // A result without "rows" opens with an empty list.
                for (const auto& row : values.value("rows", nlohmann::json::array()))
                    rows.push_back(RowFrom(row));
                const int currentLevel = values.value("currentLevel", 1);
                // The level after the current one is derived, not read: a currentLevel of 4 is
                // passed together with 5, also when reachedMaxLevel is true.
                p->OpenWithValues(rows, values.value("previousLevel", 0), currentLevel,
                                  currentLevel + 1, values.value("reachedMaxLevel", false),
                                  values.value("requiredEXP", 100), values.value("currentEXP", 50),
                                  values.value("rewardCoin", 1), values.value("rewardExp", 1),
                                  values.value("currentElo", 1500), values.value("rankByElo", 1));
                return;
            }
            break;
        case LobbyPopup::Inventory:
            if (auto* p = UIManager::FindPopup<UIPopupInventory>(m)) {
                Record(popup, values, false);
                // This popup may be opened with null values; the check keeps value() from throwing
                // and falls back to tab 0.
                p->OpenWithValues(values.is_object() ? values.value("tab", 0) : 0);
                return;
            }
            break;
        case LobbyPopup::Shop:
            if (auto* p = UIManager::FindPopup<UIPopupShop>(m)) {
                Record(popup, values, false);
                p->OpenWithValues(values.is_object() ? values.value("tab", 0) : 0);
                return;
            }
            break;
        case LobbyPopup::BoxOpen:
            // Values that are not an object leave nothing to show, so they go to the base class
            // even when the popup exists.
            if (auto* p = UIManager::FindPopup<UIPopupBoxOpen>(m); p && values.is_object()) {
                Record(popup, values, false);
                // The box's hero as the account knows it now (owned, its rank and bonuses).
                HeroModel hero;
                hero.heroID = values.value("heroID", "");
                // Without an account or a matching entry, the popup gets a hero with only its id
                // filled in. Overwriting hero inside the loop leaves the id compared against
                // unchanged.
                if (auto* account = ServerNetworkManager::Instance(m))
                    for (const HeroModel& h : account->Account().heroList)
                        if (h.heroID == hero.heroID) hero = h;
                p->OpenWithValues(hero, values.value("isNew", false),
                                  values.value("compensationAmount", 0));
                return;
            }
            break;
        default:
            break;
    }
    HeadlessOutgameUi::OpenPopup(popup, values);
}

// The base class goes first, then the scene's popup. Only the inventory and the shop are redrawn
// here, and only while open.
void OutgameScreenUi::RefreshPopup(LobbyPopup popup) {
    HeadlessOutgameUi::RefreshPopup(popup);
    Machine& m = machine();
    UIPopup* shown = nullptr;
    if (popup == LobbyPopup::Inventory) shown = UIManager::FindPopup<UIPopupInventory>(m);
    if (popup == LobbyPopup::Shop) shown = UIManager::FindPopup<UIPopupShop>(m);
    if (shown && shown->isOpen()) shown->Refresh();
}

void OutgameScreenUi::RefreshLobby() {
    HeadlessOutgameUi::RefreshLobby();
    OutgameActions::RefreshLobby(machine());
}

// The image is looked up by its path on each call. If nothing is found the alpha is dropped, but
// Update still ends the fade on time.
void OutgameScreenUi::SetFadeAlpha(float alpha) {
    if (auto* image = ui::UiSystem::Find<ui::Image>(machine(), fadeImagePath))
        image->color.a = alpha;
}

}  // namespace quillet
