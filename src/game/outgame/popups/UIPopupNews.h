#pragma once

#include <functional>
#include <string>

#include "game/ui/UIPopup.h"

namespace quillet {

/// The news of the current version: its picture and a link to read more. The picture is the one
/// the backend's news entry gave at sign-in; without one a drawn card with the news's address
/// stands in. The link button hands the title data's news link to `openLink` (the lobby's page
/// opener).
class UIPopupNews : public UIPopup {
public:
    std::string newsImage = "Panel/Picture/Image";
    std::string drawnCard = "Panel/Picture/Drawn";
    std::string linkText = "Panel/Picture/Drawn/Link";
    /// Opens an address outside the game; set by the lobby. Without it the address is logged.
    std::function<void(const std::string& address)> openLink;

    static void Describe(Fields<UIPopupNews>& f) { DescribePopup(f); }

    /// The name the news picture of a version is shown under.
    static std::string PictureName(int version);

    void Open() override;
    void OnLinkButton();

protected:
    void Wire() override;
};

}  // namespace quillet
