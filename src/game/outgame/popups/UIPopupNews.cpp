/*
 * Shows the current news as a picture, or as a drawn card with the link's text when the account
 * holds no picture. Open reads the account afresh each time and hands the picture's bytes to the
 * PictureBank under a name made from the news version. The link button passes the address to
 * openLink, or logs it when that is not set.
 */
#include "game/outgame/popups/UIPopupNews.h"

#include "engine/Machine.h"
#include "engine/ui/Picture.h"
#include "engine/ui/PictureBank.h"
#include "engine/ui/Text.h"
#include "game/backend/ServerNetworkManager.h"

namespace quillet {

void UIPopupNews::Wire() {
    OnButton("Panel/Link", &UIPopupNews::OnLinkButton);
    OnButton("Panel/Close", &UIPopupNews::Close);
}

// Version 7 gives "news/7"; Open uses the same name to look up and to store the bytes.
std::string UIPopupNews::PictureName(int version) {
    return "news/" + std::to_string(version);
}

void UIPopupNews::Open() {
    UIPopup::Open();
    auto* account = ServerNetworkManager::Instance(machine());
    const bool hasPicture = account && !account->Account().newsTexture.empty();
    if (auto* picture = Find<ui::Picture>(newsImage)) {
        picture->picture.clear();
        if (hasPicture) {
            picture->picture = PictureName(account->Account().newsVersion);
            ui::PictureBank& bank = ui::PictureBank::Of(machine());
            // The bytes are compared too, since a version can keep its name while its picture
            // changes; equal bytes are not put again.
            const auto* kept = bank.Find(picture->picture);
            if (!kept || !kept->bytes || *kept->bytes != account->Account().newsTexture)
                bank.Put(picture->picture, account->Account().newsTexture);
        }
        picture->gameObject().SetActive(hasPicture);
    }
    if (GameObject* drawn = Child(drawnCard)) drawn->SetActive(!hasPicture);
    if (auto* t = Find<ui::Text>(linkText)) {
        t->localisationKey.clear();
        t->text = account ? account->Account().newsLink : std::string();
    }
    // The button is hidden when there is no address to open.
    if (GameObject* link = Child("Panel/Link"))
        link->SetActive(account && !account->Account().newsLink.empty());
}

void UIPopupNews::OnLinkButton() {
    auto* account = ServerNetworkManager::Instance(machine());
    std::string address = account ? account->Account().newsLink : std::string();
    if (address.empty()) return;
    if (openLink)
        openLink(address);
    else
        machine().log().Info("UIPopupNews.OnLinkButton: " + address);
}

}  // namespace quillet
