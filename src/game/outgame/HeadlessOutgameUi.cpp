/*
 * Stands in for the lobby's interface without drawing anything: canvases, alerts and popups are
 * records that can be queried, and what would be shown is logged. Alerts are answered by Update
 * from a preset answer, by Press, or closed by the back button. Each closing stamps closedAt_ with
 * the frame's time, so a popup still counts as active for the rest of that frame. ShowAlert needs
 * its popup canvas showing, which Awake sees to.
 */
#include "game/outgame/HeadlessOutgameUi.h"

#include "engine/Machine.h"
#include "game/flow/OptionManager.h"
#include "game/outgame/OutgameController.h"

namespace quillet {

void HeadlessOutgameUi::TakeAnswers() {
    // With no HeadlessAnswers service, the answers keep the values they already have.
    if (auto* answers = machine().services().Get<HeadlessAnswers>()) {
        alertAnswer = answers->alertAnswer;
        signInMethod = answers->signInMethod;
    }
}

void HeadlessOutgameUi::Awake() {
    TakeAnswers();
    // The lobby opens covered in black.
    showing_.insert(kFadeCanvas);
    showing_.insert(kPopupCanvas);
    showing_.insert(kPopupCanvasOverFade);
}

void HeadlessOutgameUi::Update() {
    const double now = machine().clock().unscaledTime();
    // A negative fadeLiftAt_ means that no lift is scheduled.
    if (fadeLiftAt_ >= 0 && now >= fadeLiftAt_) {
        fadeLiftAt_ = -1;
        HideCanvas(kFadeCanvas);
    }
    if (machine().input().backPressed() && !IsCanvasShowing(kLoadingCanvas) &&
        !IsCanvasShowing(kFadeCanvas)) {
        bool closed = false;
        // Back closes every open alert without going through Answer, so neither onOk nor onCancel
        // runs.
        for (Alert& alert : alerts_)
            if (alert.open) {
                alert.open = false;
                closed = true;
            }
        if (PopupRecordOpen()) closed = true;
        CloseAllPopupRecords();
        if (closed) closedAt_ = now;
    }
    // Comes before the return below, so a sign-in method is chosen even when no alert answer is
    // set.
    AnswerSignInMethod();
    if (alertAnswer != "accept" && alertAnswer != "cancel") return;
    // Alerts opened in an earlier frame, oldest first; an answer may open more.
    for (size_t i = 0; i < alerts_.size(); ++i) {
        // An alert opened by an answer in this loop carries the current time and is skipped until
        // a later frame, so a callback that reopens its own alert can't keep the loop running.
        if (!alerts_[i].open || alerts_[i].openedAt >= now) continue;
        // Answer works on a copy, and the record is closed first, because the callback may add to
        // alerts_ while it runs.
        Alert alert = alerts_[i];
        alerts_[i].open = false;
        closedAt_ = now;
        Answer(alert, alertAnswer == "accept");
    }
}

void HeadlessOutgameUi::Answer(Alert& alert, bool accept) {
    const bool twoButtons = static_cast<bool>(alert.onCancel);
    // An alert without onCancel has only the OK button, so refusing it is logged as "closed" and
    // calls nothing.
    const std::string button =
        accept ? alert.buttons.front() : (twoButtons ? alert.buttons.back() : "closed");
    machine().log().Info("OutgameUi.Alert: " + button + ": " + alert.text);
    if (accept) {
        if (alert.onOk) alert.onOk();
    } else if (alert.onCancel) {
        alert.onCancel();
    }
}

void HeadlessOutgameUi::ShowCanvas(std::string_view name) {
    showing_.insert(std::string(name));
}

void HeadlessOutgameUi::HideCanvas(std::string_view name) {
    if (auto it = showing_.find(name); it != showing_.end()) showing_.erase(it);
}

bool HeadlessOutgameUi::IsCanvasShowing(std::string_view name) const {
    return showing_.find(name) != showing_.end();
}

bool HeadlessOutgameUi::ClosedThisFrame() const {
    // Exact comparison works because both values are readings of the same clock; it holds only
    // while the clock still gives the time of the closing.
    return closedAt_ >= 0 && closedAt_ == machine().clock().unscaledTime();
}

bool HeadlessOutgameUi::IsAnyPopupActive() const {
    // Code that checks for popups after a back press in the same frame still sees one active, and
    // so can tell that the press was used up.
    if (!openPopups_.empty() || ClosedThisFrame()) return true;
    for (const Alert& alert : alerts_)
        if (alert.open) return true;
    return false;
}

bool HeadlessOutgameUi::IsPopupOpen(LobbyPopup popup) const {
    return openPopups_.count(popup) > 0;
}

void HeadlessOutgameUi::ShowAlert(const std::string& text, std::function<void()> onOk,
                                  std::function<void()> onCancel, bool overFade,
                                  std::string_view secondLabelKey) {
    // With its canvas hidden the alert is dropped: nothing is logged and neither callback will
    // run.
    if (!IsCanvasShowing(overFade ? kPopupCanvasOverFade : kPopupCanvas)) return;
    Alert alert;
    alert.text = text;
    alert.buttons = {"OK"};
    // The second button exists only when there is an onCancel; without one, secondLabelKey has no
    // effect.
    if (onCancel) alert.buttons.emplace_back(secondLabelKey.empty() ? "Cancel" : secondLabelKey);
    alert.onOk = std::move(onOk);
    alert.onCancel = std::move(onCancel);
    alert.overFade = overFade;
    alert.openedAt = machine().clock().unscaledTime();
    machine().log().Info("OutgameUi.ShowAlert: " + text);
    alerts_.push_back(std::move(alert));
}

std::vector<std::string> HeadlessOutgameUi::OpenAlertTexts() const {
    std::vector<std::string> texts;
    for (const Alert& alert : alerts_)
        if (alert.open) texts.push_back(alert.text);
    return texts;
}

bool HeadlessOutgameUi::Press(std::string_view button) {
    // Only the newest open alert can be pressed. If it lacks the button the press fails, even if
    // an older alert has it.
    for (auto it = alerts_.rbegin(); it != alerts_.rend(); ++it) {
        if (!it->open) continue;
        size_t index = 0;
        while (index < it->buttons.size() && it->buttons[index] != button) ++index;
        if (index == it->buttons.size()) return false;
        Alert alert = *it;
        it->open = false;
        closedAt_ = machine().clock().unscaledTime();
        // The first button is OK, so index 0 accepts and any other cancels.
        Answer(alert, index == 0);
        return true;
    }
    return false;
}

void HeadlessOutgameUi::OpenPopup(LobbyPopup popup, const nlohmann::json& values) {
    Record(popup, values, true);
}

// With `open` false the popup is logged, counted and its values kept, but it never counts as open.
// Either way AuthMethodSelect leaves a request that AnswerSignInMethod picks up in Update.
void HeadlessOutgameUi::Record(LobbyPopup popup, const nlohmann::json& values, bool open) {
    machine().log().Info("OutgameUi.OpenPopup: " + std::string(LobbyPopupName(popup)) +
                         (values.is_null() ? "" : " " + values.dump()));
    if (open) openPopups_[popup] = values;
    lastValues_[popup] = values;
    ++openings_[popup];
    if (popup == LobbyPopup::AuthMethodSelect) methodPending_ = true;
}

void HeadlessOutgameUi::RefreshPopup(LobbyPopup popup) {
    if (IsPopupOpen(popup))
        machine().log().Info("OutgameUi.RefreshPopup: " + std::string(LobbyPopupName(popup)));
}

void HeadlessOutgameUi::ClosePopup(LobbyPopup popup) {
    // Closing a popup that isn't open leaves closedAt_ alone, so it doesn't make IsAnyPopupActive
    // true.
    if (openPopups_.erase(popup) > 0) closedAt_ = machine().clock().unscaledTime();
}

// Values outlive the closing of the popup until its next opening replaces them; null means it was
// never recorded.
const nlohmann::json* HeadlessOutgameUi::PopupValues(LobbyPopup popup) const {
    auto it = lastValues_.find(popup);
    return it == lastValues_.end() ? nullptr : &it->second;
}

int HeadlessOutgameUi::PopupOpenings(LobbyPopup popup) const {
    auto it = openings_.find(popup);
    return it == openings_.end() ? 0 : it->second;
}

void HeadlessOutgameUi::CloseAllPopupRecords() {
    for (auto& [popup, values] : openPopups_)
        machine().log().Info("Closing: " + std::string(LobbyPopupName(popup)));
    // Still counted as open in this frame, as a popup in its closing animation is.
    if (!openPopups_.empty()) closedAt_ = machine().clock().unscaledTime();
    openPopups_.clear();
}

void HeadlessOutgameUi::AnswerSignInMethod() {
    if (!methodPending_ || (signInMethod != "guest" && signInMethod != "platform")) return;
    // Cleared before the new sign-in starts, so that if this opens the popup again, the new
    // request isn't lost.
    methodPending_ = false;
    ClosePopup(LobbyPopup::AuthMethodSelect);
    machine().log().Info("OutgameUi: sign-in method " + signInMethod);
    // Store the choice and sign in again with it, as the lobby does after the popup's reload.
    if (auto* options = OptionManager::Instance(machine()))
        options->SaveLoginMode(signInMethod == "guest"
                                   ? OptionManager::LoginModeType::GUEST
                                   : OptionManager::LoginModeType::PLATFORM_DEFAULT);
    if (auto* lobby = OutgameController::Instance(machine())) lobby->RetrieveAuthKey();
}

void HeadlessOutgameUi::FadeIn() {
    // The cover stays up until Update reaches this time; calling again before then starts the wait
    // anew.
    fadeLiftAt_ = machine().clock().unscaledTime() + kFadeSeconds;
}

void HeadlessOutgameUi::FadeOut() {
    // Cancels a lift still pending from FadeIn, which would otherwise uncover the lobby soon
    // after.
    fadeLiftAt_ = -1;
    ShowCanvas(kFadeCanvas);
}

}  // namespace quillet
