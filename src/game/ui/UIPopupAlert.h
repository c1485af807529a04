#pragma once

#include <functional>
#include <string>

#include "game/ui/UIPopup.h"

namespace quillet {

namespace ui {
class Text;
}

/// A message with OK, or OK and Cancel, and a callback for each button. Made per alert by
/// UIManager::ShowAlert; the buttons are "Panel/OK" and "Panel/Cancel", the message
/// "Panel/Message".
class UIPopupAlert : public UIPopup {
public:
    std::string contentTextPath = "Panel/Message";
    std::string acceptButtonPath = "Panel/OK";
    std::string cancelButtonPath = "Panel/Cancel";

    std::function<void()> OnAcceptAction;
    std::function<void()> OnCancelAction;

    static void Describe(Fields<UIPopupAlert>& f) {
        DescribePopup(f);
        f.add("contentTextPath", &UIPopupAlert::contentTextPath)
            .add("acceptButtonPath", &UIPopupAlert::acceptButtonPath)
            .add("cancelButtonPath", &UIPopupAlert::cancelButtonPath);
    }

    /// Without values an alert only warns.
    void Open() override;
    void OpenWithValues(const std::string& textToUse, std::function<void()> onAccept,
                        std::function<void()> onCancel);
    /// A button runs its callback once per opening: a second press, or one while the alert
    /// closes, does nothing; a press while it still opens closes it when the opening ends.
    void OnAcceptButton();
    void OnCancelButton();
    void OnOpen() override;

    /// The message shown.
    std::string text() const;

protected:
    void Wire() override;
    /// An alert is made for one message: once closed it goes.
    void OnClosed() override;

private:
    ui::Text* contentText() const;
    void Answer(const std::function<void()>& action);

    bool answered_ = false;
};

}  // namespace quillet
