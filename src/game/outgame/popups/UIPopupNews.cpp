#include "game/outgame/popups/UIPopupNews.h"

#include "engine/Machine.h"
#include "engine/ui/Text.h"
#include "game/backend/ServerNetworkManager.h"

namespace quillet {

void UIPopupNews::Wire() {
    OnButton("Panel/Link", &UIPopupNews::OnLinkButton);
    OnButton("Panel/Close", &UIPopupNews::Close);
}

void UIPopupNews::Open() {
    UIPopup::Open();
    auto* account = ServerNetworkManager::Instance(machine());
    if (auto* t = Find<ui::Text>(linkText)) {
        t->localisationKey.clear();
        t->text = account ? account->Account().newsLink : std::string();
    }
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
