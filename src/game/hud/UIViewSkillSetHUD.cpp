/*
 * Puts the skills held by SkillSetOffer on three buttons and passes the player's pick back to it.
 * LateUpdate polls the offer and redraws through ShowOffer only when it differs from the copy in
 * shown_, so nothing has to tell this view of a change. A press goes through Choose, which leaves
 * the buttons alone: they follow at the next LateUpdate, while the description runs on its own
 * timer.
 */
#include "game/hud/UIViewSkillSetHUD.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/hud/HudFormat.h"
#include "game/hud/HudLocal.h"
#include "game/io/SkillSetOffer.h"
#include "game/match/SpawnController.h"

namespace quillet {

using ui::UiSystem;

void UIViewSkillSetHUD::Describe(Fields<UIViewSkillSetHUD>& f) {
    f.add("panelPath", &UIViewSkillSetHUD::panelPath)
        .add("descriptionPath", &UIViewSkillSetHUD::descriptionPath)
        .add("colors", &UIViewSkillSetHUD::colors)
        .add("skillIconDic", &UIViewSkillSetHUD::skillIconDic)
        .add("iconSprites", &UIViewSkillSetHUD::iconSprites)
        .add("descriptionTime", &UIViewSkillSetHUD::descriptionTime);
}

void UIViewSkillSetHUD::Start() {
    panel_ = UiSystem::FindObject(machine(), panelPath);
    description_ = UiSystem::FindObject(machine(), descriptionPath);
    if (GameObject* panel = panel_.get()) {
        // Button names count from 1 and offer indices from 0, so "Skill 1" calls Choose(0). The
        // callback tests a Ref because the button sits on another object and could be pressed
        // after this view is gone.
        for (int i = 0; i < 3; ++i)
            if (auto* b = UiSystem::Find<ui::Button>(*panel, "Skill " + std::to_string(i + 1)))
                b->onClick = [self = Ref<UIViewSkillSetHUD>(this), i] {
                    if (self) self->Choose(i);
                };
        panel->SetActive(false);
    }
    if (GameObject* d = description_.get()) d->SetActive(false);
    // Every skill the item boxes give should have its picture.
    if (auto* spawner = SpawnController::Instance(machine()))
        for (const std::string& type : spawner->itemTypesForRandomItemBox)
            if (!skillIconDic.contains(type))
                machine().log().Warning("UIViewSkillSetHUD: no icon for skill " + type);
}

std::string UIViewSkillSetHUD::IconOf(const std::string& code) const {
    if (auto it = skillIconDic.find(code); it != skillIconDic.end()) return it->second;
    // Without a picture of its own, a skill takes the one at its kind's index: with the default
    // list, kind 1 gives "burst", while -1 or 3 falls through to "rounded".
    int kind = HudFormat::SkillCategory(code);
    return kind >= 0 && kind < static_cast<int>(iconSprites.size())
               ? iconSprites[static_cast<size_t>(kind)]
               : std::string("rounded");
}

std::string UIViewSkillSetHUD::NameOf(const std::string& code) {
    Localisation& loc = machine().localisation();
    std::string key = "Skill." + code + ".Name";
    if (loc.Has(key)) return loc.Get(key);
    // With no table entry the code itself becomes the name, underscores turned to spaces:
    // "Big_Shield" reads "Big Shield".
    std::string name = code;
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

std::string UIViewSkillSetHUD::DescriptionOf(const std::string& code) {
    Localisation& loc = machine().localisation();
    std::string key = "Skill." + code + ".Desc";
    std::string desc = loc.Has(key) ? loc.Get(key) : code;
    return NameOf(code) + " : " + desc;
}

bool UIViewSkillSetHUD::Choose(int index) {
    auto* offer = machine().Instance<SkillSetOffer>();
    if (!offer || index < 0 || index >= static_cast<int>(offer->offer.size())) return false;
    // Copied, not referenced: the call below clears the offer and may already fill it with the
    // next one, yet the description still needs the skill just taken.
    std::string code = offer->offer[static_cast<size_t>(index)];
    if (!offer->Choose(index)) return false;
    if (GameObject* d = description_.get()) {
        if (auto* t = d->GetComponentInChildren<ui::Text>(true)) t->text = DescriptionOf(code);
        d->SetActive(true);
        descriptionLeft_ = descriptionTime;
    }
    return true;
}

void UIViewSkillSetHUD::ShowOffer(const std::vector<std::string>& offer) {
    // Recorded before the panel check, so a missing panel does not make LateUpdate call this again
    // every frame for the same offer.
    shown_ = offer;
    GameObject* panel = panel_.get();
    if (!panel) return;
    panel->SetActive(!offer.empty());
    for (size_t i = 0; i < 3; ++i) {
        GameObject* button = UiSystem::FindObject(*panel, "Skill " + std::to_string(i + 1));
        if (!button) continue;
        // An offer of two skills shows the first two buttons and hides the third; a fourth skill
        // would have no button.
        button->SetActive(i < offer.size());
        if (i >= offer.size()) continue;
        const std::string& code = offer[i];
        int kind = HudFormat::SkillCategory(code);
        if (auto* back = button->GetComponent<ui::Image>();
            back && kind >= 0 && kind < static_cast<int>(colors.size()))
            back->color = colors[static_cast<size_t>(kind)];
        if (auto* t = UiSystem::Find<ui::Text>(*button, "Name")) t->text = NameOf(code);
        if (auto* icon = UiSystem::Find<ui::Image>(*button, "Icon")) icon->sprite = IconOf(code);
    }
}

void UIViewSkillSetHUD::LateUpdate() {
    // Level-ups happen in every mode, but only the io mode lets the player choose on screen.
    auto* offer = HudLocal::Mode(machine()) == GameplayModeType::F4A_IO
                      ? machine().Instance<SkillSetOffer>()
                      : nullptr;
    static const std::vector<std::string> kNone;
    const std::vector<std::string>& now = offer ? offer->offer : kNone;
    // Compared by value, so a pick that brings the next offer within the same call is seen here as
    // one change, without the panel closing in between.
    if (now != shown_) ShowOffer(now);
    if (descriptionLeft_ > 0) {
        // Unscaled time keeps the countdown independent of the game's time scale. Another pick
        // sets it back to the full descriptionTime, so the newest text gets its whole span.
        descriptionLeft_ -= machine().clock().unscaledDeltaTime();
        if (descriptionLeft_ <= 0)
            if (GameObject* d = description_.get()) d->SetActive(false);
    }
}

}  // namespace quillet
