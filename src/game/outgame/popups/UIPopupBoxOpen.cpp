/*
 * Shows the hero that came out of a box. `OpenWithValues` is the real entry: it opens the popup,
 * fills a card that is built once and then reused, sets the texts, and starts the routine that
 * scales the card's slot up. The running routine is kept in `reveal_`, so that a new opening can
 * stop the previous one.
 */
#include "game/outgame/popups/UIPopupBoxOpen.h"

#include <algorithm>
#include <cmath>

#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/backend/HeroModel.h"
#include "game/outgame/popups/ListItemHero.h"
#include "game/ui/UIManager.h"

namespace quillet {

void UIPopupBoxOpen::Wire() {
    OnButton("Panel/OK", &UIPopupBoxOpen::Close);
}

void UIPopupBoxOpen::Open() {
    WarnOpenWithoutValues("UIPopupBoxOpen");
}

// Looks for a card already in the slot before building one, so repeated openings do not stack
// cards. Returns null when the slot, the tree or its `ListItemHero` is absent.
ListItemHero* UIPopupBoxOpen::heroItem() {
    GameObject* slot = Child(heroSlot);
    if (!slot) return nullptr;
    for (Transform* t : slot->transform().children())
        if (auto* item = t->gameObject().GetComponent<ListItemHero>()) return item;
    GameObject* card = UIManager::BuildTree(machine(), cardTree, &slot->transform());
    if (!card) return nullptr;
    card->setName("Hero");
    return card->GetComponent<ListItemHero>();
}

void UIPopupBoxOpen::OpenWithValues(const HeroModel& newHeroModel, bool isNew,
                                    int compensationAmount) {
    // The base is called by name because this class's own `Open` only warns.
    UIPopup::Open();
    if (ListItemHero* card = heroItem()) {
        card->UpdateEntity(newHeroModel, false, false);
        card->HideButtons();
        if (auto* back = Find<ui::Image>(glow)) {
            Color c = card->RankColor(newHeroModel.rank);
            back->color = {c.r, c.g, c.b, 0.35f};
        }
    }
    Localisation& texts = machine().localisation();
    if (auto* t = Find<ui::Text>(infoText)) {
        t->localisationKey.clear();
        t->text = texts.Get(isNew ? "UI.Message.character_new" : "UI.Message.character_possessed");
    }
    // The compensation part is switched both ways, since the popup may have been left showing the
    // other case.
    if (GameObject* part = Child(compensationBackground)) part->SetActive(!isNew);
    if (!isNew)
        if (auto* t = Find<ui::Text>(compensationAmountText)) {
            t->localisationKey.clear();
            t->text = texts.Format("UI.Message.coin_compensation",
                                   {FormatValue(FormatArg(compensationAmount), "#,###0.#").text});
        }
    // Two reveals running at once would both write the slot's scale, so the old one is stopped
    // first.
    StopRoutine(reveal_);
    reveal_ = StartRoutine(Reveal());
}

Routine UIPopupBoxOpen::Reveal() {
    GameObject* slot = Child(heroSlot);
    if (!slot) co_return;
    // The slot is checked again after each wait, as it may be gone by the next frame.
    Ref<GameObject> card(*slot);
    // The card grows from nothing past its size and settles back, while the flash fades.
    float passed = 0;
    // A `revealTime` of 0 skips the loop, which also avoids the division, and the card goes
    // straight to full size.
    while (passed < revealTime) {
        const float t = passed / revealTime;
        const float overshoot = 1.70158f;
        const float u = t - 1;
        // With `t` running from 0 to 1, the scale starts at 0, is about 1.09 at 0.5, peaks near
        // 1.10 at about 0.58 and comes back to 1. The clamp below catches rounding under zero at
        // the start.
        const float scale = 1 + (overshoot + 1) * u * u * u + overshoot * u * u;
        if (GameObject* c = card.get()) c->transform().setLocalScale(Vec3(std::max(scale, 0.0f)));
        co_await NextFrame();
        passed += machine().clock().unscaledDeltaTime();
    }
    if (GameObject* c = card.get()) c->transform().setLocalScale(Vec3(1.0f));
    reveal_ = {};
}

}  // namespace quillet
