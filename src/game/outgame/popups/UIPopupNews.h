#pragma once

#include <functional>
#include <string>

#include "game/ui/UIPopup.h"

namespace quillet {

/// The news of the current version: its picture and a link to read more. The UI draws shapes
/// and text only, so the picture shows as a card with the news's address; the link button
/// hands the title data's news link to `openLink` (the lobby's page opener).
class UIPopupNews : public UIPopup {
public:
    std::string newsImage = "Panel/Picture";
    std::string linkText = "Panel/Picture/Link";
    /// Opens an address outside the game; set by the lobby. Without it the address is logged.
    std::function<void(const std::string& address)> openLink;

    static void Describe(Fields<UIPopupNews>& f) { DescribePopup(f); }

    void Open() override;
    void OnLinkButton();

protected:
    void Wire() override;
};

}  // namespace quillet
