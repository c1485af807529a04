/*
 * Runs the emoticon button, its panel of choices and the pause after each use. Awake finds the
 * widgets and ties the clicks to OnEmoticonButton and Choose; Choose passes the face to the hero
 * and sets blockLeft_, which LateUpdate counts down through the block and on below zero through
 * the fade. Widgets are held as Refs and tested before use, so a template without one of them
 * still works.
 */
#include "game/hud/UIViewEmoticonHUD.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/character/CharacterEmoticon.h"
#include "game/character/CharacterState.h"
#include "game/hud/HudLocal.h"

namespace quillet {

using ui::UiSystem;

void UIViewEmoticonHUD::Describe(Fields<UIViewEmoticonHUD>& f) {
    f.add("canvasTemplate", &UIViewEmoticonHUD::canvasTemplate)
        .add("blockTime", &UIViewEmoticonHUD::blockTime)
        .add("fadeTime", &UIViewEmoticonHUD::fadeTime)
        .add("blockedAlpha", &UIViewEmoticonHUD::blockedAlpha);
}

void UIViewEmoticonHUD::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    GameObject* canvas = canvasBuilder_.Build(machine(), &transform());
    if (!canvas) return;
    canvas_ = canvas;
    button_ = UiSystem::Find<ui::Button>(*canvas, "Emoticon Button");
    picture_ = UiSystem::FindObject(*canvas, "Emoticon Button/Emoticon Image");
    close_ = UiSystem::FindObject(*canvas, "Emoticon Button/Close Image");
    choices_ = UiSystem::FindObject(*canvas, "Choices");
    // The callbacks are stored in the buttons, so they hold a Ref and test it before calling into
    // this component.
    Ref<UIViewEmoticonHUD> self(this);
    if (ui::Button* b = button_.get())
        b->onClick = [self] {
            if (self) self->OnEmoticonButton();
        };
    const std::pair<const char*, EmoticonType> faces[] = {{"Happy", EmoticonType::HAPPY},
                                                          {"Angry", EmoticonType::ANGRY},
                                                          {"Sad", EmoticonType::SAD},
                                                          {"Surprised", EmoticonType::SURPRISED}};
    if (GameObject* choices = choices_.get())
        for (auto [name, type] : faces)
            if (auto* b = UiSystem::Find<ui::Button>(*choices, name))
                b->onClick = [self, type] {
                    if (self) self->Choose(type);
                };
    if (GameObject* c = close_.get()) c->SetActive(false);
    if (GameObject* c = choices_.get()) c->SetActive(false);
}

bool UIViewEmoticonHUD::choiceOpen() const {
    return choices_ && choices_->activeSelf();
}

void UIViewEmoticonHUD::OnEmoticonButton() {
    bool open = !choiceOpen();
    // The picture and the close mark share the button: one shows while the other is hidden.
    if (GameObject* p = picture_.get()) p->SetActive(!open);
    if (GameObject* c = close_.get()) c->SetActive(open);
    if (GameObject* c = choices_.get()) c->SetActive(open);
}

void UIViewEmoticonHUD::Choose(EmoticonType type) {
    if (CharacterState* hero = HudLocal::Hero(machine()))
        if (auto* emoticon = hero->GetComponent<CharacterEmoticon>()) emoticon->SetEmoticon(type);
    // OnEmoticonButton toggles, so it is called only when the choice is open; otherwise it would
    // open it.
    if (choiceOpen()) OnEmoticonButton();
    SetPictureAlpha(blockedAlpha);
    if (ui::Button* b = button_.get()) b->interactable = false;
    blockLeft_ = blockTime;
}

void UIViewEmoticonHUD::SetPictureAlpha(float alpha) {
    GameObject* p = picture_.get();
    if (!p) return;
    // The picture can be an image or a text; the image is used if the object has both.
    if (auto* image = p->GetComponent<ui::Image>())
        image->color.a = alpha;
    else if (auto* t = p->GetComponent<ui::Text>())
        t->color.a = alpha;
}

void UIViewEmoticonHUD::LateUpdate() {
    if (GameObject* c = canvas_.get()) {
        // Only a hero on the map has a face to show.
        bool show = HudLocal::Hero(machine()) != nullptr;
        if (c->activeSelf() != show) c->SetActive(show);
    }
    // Still true during the fade, when blockLeft_ runs from 0 down to -fadeTime. The countdown
    // goes on even while the canvas is hidden for want of a hero.
    if (!blocked()) return;
    blockLeft_ -= machine().clock().unscaledDeltaTime();
    if (blockLeft_ > 0) return;
    // With the default times, 0.2 s past the block blockLeft_ is -0.2, t is 0.4 and the alpha is
    // 0.15 + 0.85 * 0.4 = 0.49. The cap at 1 makes the last step land on full alpha even when a
    // frame overshoots.
    float t = fadeTime > 0 ? static_cast<float>(std::min(-blockLeft_ / fadeTime, 1.0)) : 1.0f;
    SetPictureAlpha(blockedAlpha + (1.0f - blockedAlpha) * t);
    // The button can be pressed as soon as the fade starts, and a new choice then begins the block
    // afresh.
    if (ui::Button* b = button_.get(); b && !b->interactable) b->interactable = true;
}

}  // namespace quillet
