#pragma once

#include "game/ui/UIPopup.h"

namespace quillet {

/// The battle button's popup: a ranked public match, or a match with friends (create a room of
/// one's own, or join a friend's).
class UIPopupStart : public UIPopup {
public:
    std::string rankDescText = "Panel/Ranked/Desc";
    std::string friendDescText = "Panel/Friends/Desc";

    static void Describe(Fields<UIPopupStart>& f) {
        DescribePopup(f);
        f.add("rankDescText", &UIPopupStart::rankDescText)
            .add("friendDescText", &UIPopupStart::friendDescText);
    }

    void Open() override;
    void OnRankedButton();
    void OnCreateRoomButton();
    void OnJoinFriendButton();

protected:
    void Wire() override;
};

}  // namespace quillet
