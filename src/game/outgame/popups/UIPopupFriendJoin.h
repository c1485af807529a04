#pragma once

#include "game/ui/UIPopup.h"

namespace quillet {

/// Joins a friend's room by the friend's nickname (without its tail) and the room's number; the
/// last ones joined are remembered on the device.
class UIPopupFriendJoin : public UIPopup {
public:
    static constexpr const char* kPreviousNickname = "friend_battle_previous_nickname";
    static constexpr const char* kPreviousNumber = "friend_battle_previous_number";

    std::string nicknameField = "Panel/Nickname";
    std::string numberField = "Panel/Number";

    static void Describe(Fields<UIPopupFriendJoin>& f) {
        DescribePopup(f);
        f.add("nicknameField", &UIPopupFriendJoin::nicknameField)
            .add("numberField", &UIPopupFriendJoin::numberField);
    }

    void Open() override;
    /// Refused with the "UI.Join.Invalid" alert, or the match starts.
    void OnJoinButton();

    /// The room name for what was typed, when it is valid.
    static std::optional<std::string> RoomName(std::string_view nickname, std::string_view number);

protected:
    void Wire() override;
};

}  // namespace quillet
