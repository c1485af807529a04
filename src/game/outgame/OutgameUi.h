#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Component.h"

namespace quillet {

/// The lobby popups the controller opens.
enum class LobbyPopup {
    AuthMethodSelect,
    NickName,
    News,
    GameReward,
    MatchResult,
    WeeklyReward,
    BoxOpen,
    /// Values: "tab" (0 heroes, 1 boxes).
    Inventory,
    /// Values: "tab" (0 boxes).
    Shop,
};

std::string_view LobbyPopupName(LobbyPopup popup);

/// What the lobby's controller asks of its screen: the named layers (busy overlay, fade), alerts
/// and the lobby's popups. One per lobby scene, found by the controller.
class OutgameUi : public Component {
public:
    static constexpr const char* kPopupCanvas = "Popup Canvas";
    static constexpr const char* kPopupCanvasOverFade = "Popup Canvas Over Fade";
    static constexpr const char* kLoadingCanvas = "Loading Canvas";
    static constexpr const char* kFadeCanvas = "Fade Canvas";
    /// How long the fade to and from black takes.
    static constexpr double kFadeSeconds = 0.75;

    static OutgameUi* Instance(Machine& machine);

    virtual void ShowCanvas(std::string_view name) = 0;
    virtual void HideCanvas(std::string_view name) = 0;
    virtual bool IsCanvasShowing(std::string_view name) const = 0;
    /// Whether a popup or alert is open, a closing one included.
    virtual bool IsAnyPopupActive() const = 0;
    virtual bool IsPopupOpen(LobbyPopup popup) const = 0;

    /// An alert with the text unchanged: OK only, or OK and a second button when onCancel is
    /// given (labelled "Cancel" unless a label key is given).
    virtual void ShowAlert(const std::string& text, std::function<void()> onOk,
                           std::function<void()> onCancel, bool overFade,
                           std::string_view secondLabelKey = {}) = 0;
    /// The alert with the text of a localisation key.
    void ShowAlertLocalized(std::string_view key, std::function<void()> onOk = {},
                            std::function<void()> onCancel = {});

    /// Opens a popup filled with these values.
    virtual void OpenPopup(LobbyPopup popup, const nlohmann::json& values) = 0;
    /// Redraws a popup from its data when it is open.
    virtual void RefreshPopup(LobbyPopup popup) = 0;
    /// Redraws the lobby screen from the account.
    virtual void RefreshLobby() = 0;

    /// The fade layer: lifts over kFadeSeconds, or covers the screen over it and stays.
    virtual void FadeIn() = 0;
    virtual void FadeOut() = 0;
};

}  // namespace quillet
