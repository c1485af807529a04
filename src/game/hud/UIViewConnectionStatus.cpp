/*
 * Keeps the loading cover in step with the room connection by polling. Awake builds the cover,
 * Start words the hints for the platform, and Update compares the room's state with the last one
 * handled, hiding the cover on Joined and rewriting the status for other states.
 */
#include "game/hud/UIViewConnectionStatus.h"

#include "engine/Machine.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/hud/HudLocal.h"

namespace quillet {

using ui::UiSystem;

void UIViewConnectionStatus::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    canvas_ = canvasBuilder_.Build(machine(), &transform());
    // ShowItems skips a request equal to this flag, so it has to match what the canvas really
    // shows; without a canvas it is false.
    isShowing_ = canvas_ && canvas_->activeSelf();
}

void UIViewConnectionStatus::Start() {
    GameObject* c = canvas_.get();
    if (!c) return;
    // A desktop is played with the keyboard and the mouse; phones with their on-screen sticks.
    const bool desktop = machine().device().platform == Platform::Desktop;
    if (auto* t = UiSystem::Find<ui::Text>(*c, "Hints/Left/Text"))
        t->SetLocalisationKey(desktop ? "UI.Loading.Move.Desktop" : "UI.Loading.Move");
    if (auto* t = UiSystem::Find<ui::Text>(*c, "Hints/Right/Text"))
        t->SetLocalisationKey(desktop ? "UI.Loading.Aim.Desktop" : "UI.Loading.Aim");
}

std::string UIViewConnectionStatus::StateText(Localisation& texts, RoomConnectionState state) {
    const std::string name(RoomConnectionStateName(state));
    const std::string key = "UI.Connection." + name;
    return texts.Has(key) ? texts.Get(key) : name;
}

void UIViewConnectionStatus::ShowItems(bool toSet) {
    if (toSet == isShowing_) return;
    isShowing_ = toSet;
    if (GameObject* c = canvas_.get()) c->SetActive(toSet);
}

void UIViewConnectionStatus::Update() {
    RoomService* r = HudLocal::Room(machine());
    // Returning before previousState_ is written means that a state is not lost while there is no
    // room yet.
    if (!r || !canvas_) return;
    RoomConnectionState state = r->state();
    // previousState_ starts empty and so differs from any state: the first one seen is handled
    // even if it is Joined already.
    if (previousState_ == state) return;
    previousState_ = state;
    if (state == RoomConnectionState::Joined) {
        ShowItems(false);
        return;
    }
    Localisation& texts = machine().localisation();
    std::string serverKey = "Server." + r->region();
    std::string server = texts.Has(serverKey) ? texts.Get(serverKey) : r->region();
    if (auto* t = UiSystem::Find<ui::Text>(*canvas_, "Status")) {
        t->SetLocalisationKey("UI.Message.server_status");
        t->SetFormatArgs({server, StateText(texts, state)});
    }
    ShowItems(true);
}

}  // namespace quillet
