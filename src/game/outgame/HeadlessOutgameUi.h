#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Fields.h"
#include "game/outgame/OutgameUi.h"

namespace quillet {

/// How a headless executable has the lobby's alerts and the sign-in method answered; kept in
/// the machine's services, it overrides the lobby screen's own settings.
struct HeadlessAnswers {
    std::string alertAnswer = "accept";
    std::string signInMethod = "guest";
};

/// The lobby's screen without drawing: layers as flags, alerts and popups as records, all
/// logged. An alert is answered by `alertAnswer` in the frame after it opened ("accept",
/// "cancel", or "none" to wait for a press); the sign-in method popup by `signInMethod`
/// ("guest", "platform" or "none"). Tests press the buttons by name. The back key closes every
/// open alert and popup (running no callback) unless the busy overlay or the fade shows.
class HeadlessOutgameUi : public OutgameUi {
public:
    std::string alertAnswer = "accept";
    std::string signInMethod = "guest";

    template <typename T>
    static void DescribeAnswers(Fields<T>& f) {
        f.template add<std::string>("alertAnswer", &HeadlessOutgameUi::alertAnswer)
            .template add<std::string>("signInMethod", &HeadlessOutgameUi::signInMethod);
    }
    static void Describe(Fields<HeadlessOutgameUi>& f) { DescribeAnswers(f); }

    void Awake() override;
    void Update() override;

    void ShowCanvas(std::string_view name) override;
    void HideCanvas(std::string_view name) override;
    bool IsCanvasShowing(std::string_view name) const override;
    bool IsAnyPopupActive() const override;
    bool IsPopupOpen(LobbyPopup popup) const override;
    void ShowAlert(const std::string& text, std::function<void()> onOk,
                   std::function<void()> onCancel, bool overFade,
                   std::string_view secondLabelKey = {}) override;
    void OpenPopup(LobbyPopup popup, const nlohmann::json& values) override;
    void RefreshPopup(LobbyPopup popup) override;
    void RefreshLobby() override { ++lobbyRefreshes; }
    void FadeIn() override;
    void FadeOut() override;

    struct Alert {
        std::string text;
        std::function<void()> onOk, onCancel;
        /// The button names: "OK", and "Cancel" (or the second button's label key).
        std::vector<std::string> buttons;
        bool overFade = false;
        bool open = true;
        double openedAt = 0;
    };
    /// Every alert shown, in order of opening.
    const std::vector<Alert>& alerts() const { return alerts_; }
    /// The open alerts' texts, oldest first.
    std::vector<std::string> OpenAlertTexts() const;
    /// Presses a button of the newest open alert by name; false when there is no such button.
    bool Press(std::string_view button);
    /// Closes a popup as its close button does.
    void ClosePopup(LobbyPopup popup);
    /// The values the popup was last opened with; null when it never opened.
    const nlohmann::json* PopupValues(LobbyPopup popup) const;
    int PopupOpenings(LobbyPopup popup) const;

    int lobbyRefreshes = 0;

protected:
    /// Keeps the values and counts the opening; `open` keeps it as an open popup record.
    void Record(LobbyPopup popup, const nlohmann::json& values, bool open);
    /// The executable's answers, when it gave any.
    void TakeAnswers();
    /// The sign-in method popup's answer, when one is configured and the popup is open.
    void AnswerSignInMethod();
    bool PopupRecordOpen() const { return !openPopups_.empty(); }
    void CloseAllPopupRecords();

private:
    void Answer(Alert& alert, bool accept);
    bool ClosedThisFrame() const;

    std::set<std::string, std::less<>> showing_;
    std::vector<Alert> alerts_;
    std::map<LobbyPopup, nlohmann::json> openPopups_;
    std::map<LobbyPopup, nlohmann::json> lastValues_;
    std::map<LobbyPopup, int> openings_;
    double fadeLiftAt_ = -1;
    double closedAt_ = -1;
    bool methodPending_ = false;
};

}  // namespace quillet
