#pragma once

#include "game/match/MatchTypes.h"
#include "game/ui/UIPopup.h"

namespace quillet {

/// Picks the mode and starts the match: public matchmaking, or a private room created under the
/// player's full nickname (tail included), which friends join by name and number.
class UIPopupModeSelect : public UIPopup {
public:
    std::string teamDeathmatchText = "Panel/Team/Label";
    std::string f4aDeathmatchText = "Panel/F4A/Label";
    std::string f4aIoText = "Panel/Io/Label";
    std::string kindText = "Panel/Kind";
    bool isPrivate = false;

    static void Describe(Fields<UIPopupModeSelect>& f) {
        DescribePopup(f);
        f.add("teamDeathmatchText", &UIPopupModeSelect::teamDeathmatchText)
            .add("f4aDeathmatchText", &UIPopupModeSelect::f4aDeathmatchText)
            .add("f4aIoText", &UIPopupModeSelect::f4aIoText)
            .add("kindText", &UIPopupModeSelect::kindText);
    }

    void Open() override;
    void OpenWithValues(bool isPrivateMatch);
    void OnTeamDeathmatchButton();
    void OnF4ADeathmatchButton();
    void OnF4AIOButton();

protected:
    void Wire() override;

private:
    void Start(GameplayModeType mode);
};

}  // namespace quillet
