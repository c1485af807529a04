/*
 * Mirrors the house advert network's state onto a canvas. Awake builds the canvas hidden;
 * LateUpdate then asks the network each frame whether a card is showing, and shows, fills or hides
 * the canvas to match. The close button only tells the network to close the card, and the canvas
 * follows when LateUpdate sees that none is showing. The view holds no advert state beyond the
 * title it last filled in.
 */
#include "game/presentation/UIViewHouseAdvert.h"

#include <cmath>

#include "engine/Machine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Picture.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/outgame/HeroTexts.h"
#include "game/ui/UIManager.h"
#include "services/ads/HouseAdvertNetwork.h"

namespace quillet {

using ui::UiSystem;

namespace {

// Null when no advert network is registered or when the registered one is of another kind; the
// canvas then stays hidden.
ads::HouseAdvertNetwork* HouseNetwork(Machine& machine) {
    return dynamic_cast<ads::HouseAdvertNetwork*>(machine.services().Get<ads::AdvertNetwork>());
}

}  // namespace

void UIViewHouseAdvert::Awake() {
    GameObject* built = UIManager::BuildTree(machine(), canvasTree, &transform(), nullptr);
    if (!built) return;
    canvas_ = Ref<GameObject>(*built);
    built->SetActive(false);
    // The callback holds the machine rather than the network, and looks the network up at each
    // click, so a network registered or replaced after Awake is the one that closes.
    Machine* m = &machine();
    if (auto* close = UiSystem::Find<ui::Button>(*built, kClose))
        close->onClick = [m] {
            if (auto* network = HouseNetwork(*m)) network->CloseCard();
        };
}

GameObject* UIViewHouseAdvert::canvas() const {
    return canvas_.get();
}

// Needs a live canvas, which LateUpdate checks before calling. Parts missing from the tree are
// skipped one by one.
void UIViewHouseAdvert::Fill(const std::string& titleKey, const std::string& lineKey) {
    GameObject* root = canvas_.get();
    Localisation& texts = machine().localisation();
    // The text arrives already looked up, so the label's own localisation key is cleared along
    // with setting it.
    auto set = [&](const char* path, const std::string& value) {
        if (auto* t = UiSystem::Find<ui::Text>(*root, path)) {
            t->localisationKey.clear();
            t->text = value;
        }
    };
    set(kTitle, texts.Get(titleKey));
    set(kLine, lineKey.empty() ? std::string() : texts.Get(lineKey));
    // A hero's card shows the hero's picture; a mode's card its icon.
    int skin = 0;
    const std::string heroPrefix = "Hero.";
    // rfind from position 0 is a starts-with test. A title key "Hero.X" searches the account's
    // heroes for the ID "X"; skin stays 0 for any other key, for an unlisted hero or without an
    // account, and 0 selects the mode icon below.
    if (titleKey.rfind(heroPrefix, 0) == 0)
        if (auto* account = ServerNetworkManager::Instance(machine()))
            for (const HeroModel& h : account->Account().heroList)
                if (h.heroID == titleKey.substr(heroPrefix.size())) skin = h.skinID;
    if (GameObject* hero = UiSystem::FindObject(*root, kPicture)) {
        hero->SetActive(skin != 0);
        if (auto* picture = hero->GetComponent<ui::Picture>())
            picture->picture = skin ? HeroTexts::Thumbnail(skin) : std::string();
    }
    if (GameObject* mode = UiSystem::FindObject(*root, kModeIcon)) {
        mode->SetActive(skin == 0);
        if (auto* icon = mode->GetComponent<ui::Image>())
            icon->sprite = titleKey.find(".io") != std::string::npos ? "crown" : "shield";
    }
}

void UIViewHouseAdvert::LateUpdate() {
    GameObject* root = canvas_.get();
    if (!root) return;
    auto* network = HouseNetwork(machine());
    const auto* showing = network ? &network->showing() : nullptr;
    // Two cases end here: no house network (null pointer) and a network with no card at present
    // (empty value).
    if (!showing || !*showing) {
        if (root->activeSelf()) root->SetActive(false);
        shownTitle_.clear();
        return;
    }
    const ads::HouseAdvertCard& card = (*showing)->card;
    // The texts and picture are filled in only when the canvas opens or the title changes; the
    // countdown below is written every frame.
    if (!root->activeSelf() || shownTitle_ != card.titleKey) {
        Fill(card.titleKey, card.lineKey);
        shownTitle_ = card.titleKey;
        root->SetActive(true);
    }
    if (auto* t = UiSystem::Find<ui::Text>(*root, kCountdown)) {
        t->localisationKey.clear();
        // Rounding up keeps 1 on screen through the last second: 4.2 shows 5, 0.2 shows 1, and 0
        // appears only when no time remains. A negative remainder is held at 0.
        t->text = std::to_string(static_cast<int>(std::ceil(std::max(0.0, (*showing)->remaining))));
    }
}

}  // namespace quillet
