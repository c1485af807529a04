#pragma once

#include "game/ui/UIPopup.h"

namespace quillet {

/// Takes the player's nickname (shown without its tail). A player without a nickname cannot
/// close it, neither by its button nor by the back key.
class UIPopupNickname : public UIPopup {
public:
    std::string textField = "Panel/Field";

    static void Describe(Fields<UIPopupNickname>& f) {
        DescribePopup(f);
        f.add("textField", &UIPopupNickname::textField);
    }

    void Open() override;
    void Close() override;
    /// Refused with "UI.Message.nickname_limit", or sent to the backend under the busy overlay.
    void OnChangeButton();

protected:
    void Wire() override;
    void OnOpen() override;

private:
    /// A name the backend took while the popup was still opening: it closes once open.
    bool closeWhenOpen_ = false;
};

}  // namespace quillet
