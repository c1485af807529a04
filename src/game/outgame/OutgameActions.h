#pragma once

#include <functional>
#include <optional>
#include <string>

#include "game/match/MatchTypes.h"

namespace quillet {

class Machine;

/// What the lobby's popups ask of the lobby: start a match, redraw the screen, the player's
/// names. One place between the popups and whatever runs the lobby today.
class OutgameActions {
public:
    /// Hands the room name (none for public matchmaking), join or create, and the mode to the
    /// room connection and leaves for the match. False (logged) when no match can start now.
    static bool StartIngame(Machine& machine, std::optional<std::string> roomName, bool isJoinMode,
                            GameplayModeType gameplayMode);
    /// The player's nickname with, and without, its "#0000" tail; empty before it is set.
    static std::string FullNickname(Machine& machine);
    static std::string NicknameWithoutTail(Machine& machine);
    /// Shows a rewarded advert for the doubled match reward; `onSuccessfullyAdded` runs once the
    /// backend has granted it.
    static void ShowRewardAds(Machine& machine, std::function<void()> onSuccessfullyAdded);
    /// Binds the guest account to the games service (the lobby controller's operation).
    static void BindGuestAccount(Machine& machine);
    /// Redraws the lobby's top bar, hero information and bottom bar from the account.
    static void RefreshLobby(Machine& machine);
};

}  // namespace quillet
