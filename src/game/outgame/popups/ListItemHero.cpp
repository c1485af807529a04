/*
 * Fills a hero card and keeps its state buttons in line with the account. UpdateEntity copies the
 * hero into the card, and RefreshButton and both press handlers then work from that copy.
 * Selecting goes to the owner's callback and unlocking to the lobby controller; neither handler
 * changes the card, so its new state shows after another update.
 */
#include "game/outgame/popups/ListItemHero.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Picture.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/outgame/HeroTexts.h"
#include "game/outgame/OutgameController.h"

namespace quillet {

using ui::UiSystem;

void ListItemHero::Awake() {
    Wire();
}

void ListItemHero::Wire() {
    if (wired_) return;
    wired_ = true;
    Ref<ListItemHero> self(this);
    if (auto* b = UiSystem::Find<ui::Button>(gameObject(), selectButton))
        b->onClick = [self] {
            if (self) self->OnSelectButton();
        };
    if (auto* b = UiSystem::Find<ui::Button>(gameObject(), unlockButton))
        b->onClick = [self] {
            if (self) self->OnUnlockButton();
        };
}

// Rank index 0 and unknown ranks both fall through to the normal colour.
Color ListItemHero::RankColor(const std::string& rank) const {
    switch (HeroTexts::RankIndex(rank)) {
        case 1:
            return rareColor;
        case 2:
            return heroicColor;
        case 3:
            return legendaryColor;
        default:
            return normalColor;
    }
}

void ListItemHero::UpdateEntity(const HeroModel& heroModel, bool shouldUpdateButtons,
                                bool isHiddenButPossessed) {
    Wire();
    // A copy, so the card does not depend on the caller's hero staying alive, but changes to that
    // hero arrive only with another call.
    referencedHero = heroModel;
    Localisation& texts = machine().localisation();
    // Returns the widget so a caller can style it further, or null when the card has none at that
    // path.
    auto set = [&](const std::string& path, const std::string& value) -> ui::Text* {
        auto* t = UiSystem::Find<ui::Text>(gameObject(), path);
        if (!t) return nullptr;
        t->localisationKey.clear();
        t->text = value;
        return t;
    };
    set(heroNameText, HeroTexts::Name(texts, heroModel));
    std::string desc = HeroTexts::BonusLines(texts, heroModel);
    // A hero without bonuses still gets one bulleted line, so the description is never blank.
    if (desc.empty()) desc = HeroTexts::kBullet + texts.Get("Bonus.None");
    set(heroDescText, desc);
    set(pirceText,
        texts.Format("UI.Shop.Coin", {FormatValue(FormatArg(heroModel.price), "#,###0.#").text}));
    const Color colour = RankColor(heroModel.rank);
    std::string rank = HeroTexts::Rank(texts, heroModel);
    if (isHiddenButPossessed) rank += kNotReleased;
    if (auto* t = set(heroRankText, rank)) t->color = Color::White();
    if (auto* plate = UiSystem::Find<ui::Image>(gameObject(), heroRankPlate)) plate->color = colour;
    if (auto* border = UiSystem::Find<ui::Image>(gameObject(), frame)) border->color = colour;
    if (auto* picture = UiSystem::Find<ui::Picture>(gameObject(), heroThumbnail))
        picture->picture = HeroTexts::Thumbnail(heroModel.skinID);
    // Without the flag the buttons and the new mark stay exactly as they were, which suits a card
    // that had them hidden by HideButtons.
    if (shouldUpdateButtons) RefreshButton();
}

void ListItemHero::Show(const std::string& path, bool shown) {
    // An empty path means the card has no such object.
    if (path.empty()) return;
    if (Transform* t = transform().Find(path)) t->gameObject().SetActive(shown);
}

void ListItemHero::RefreshButton() {
    Show(alert, referencedHero.isNew);
    auto* account = ServerNetworkManager::Instance(machine());
    const HeroModel* selected = account ? account->Account().SelectedHero() : nullptr;
    // Heroes are compared by id, since the card holds a copy. Without an account manager no hero
    // counts as selected, and possession alone picks the button.
    const bool isSelected = selected && selected->heroID == referencedHero.heroID;
    // The three conditions exclude each other, so one state shows at a time. Being selected comes
    // first, then possession decides between select and unlock.
    Show(selectedButton, isSelected);
    Show(selectButton, !isSelected && referencedHero.isPossessed);
    // By default this path and unlockButton name the same object, so hiding the state also takes
    // away the purchase button.
    Show(notAvailButton, !isSelected && !referencedHero.isPossessed);
}

void ListItemHero::HideButtons() {
    Show(alert, false);
    Show(selectedButton, false);
    Show(selectButton, false);
    Show(notAvailButton, false);
}

void ListItemHero::OnSelectButton() {
    if (onSelect) onSelect(referencedHero);
}

void ListItemHero::OnUnlockButton() {
    if (auto* lobby = OutgameController::Instance(machine())) lobby->PurchaseSkin(referencedHero);
}

}  // namespace quillet
