/*
 * Toggles a yes/no panel on the back key and, on yes, disconnects from the room. Awake builds the
 * canvas and wires its buttons to Leave and Close, while Update opens or closes it. Once Leave has
 * set leaving_, nothing here resets it, so later back presses no longer open the panel.
 */
#include "game/hud/UIViewLeavePrompt.h"

#include "engine/Machine.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiSystem.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/hud/HudLocal.h"
#include "game/hud/UIViewFadeHUD.h"
#include "services/room/RoomService.h"

namespace quillet {

using ui::UiSystem;

void UIViewLeavePrompt::Awake() {
    canvasBuilder_.setName(canvasTemplate);
    GameObject* canvas = canvasBuilder_.Build(machine(), &transform());
    if (!canvas) return;
    canvas_ = canvas;
    // The handlers hold a Ref instead of a bare this and test it at click time, so a click does
    // nothing once the Ref is empty.
    Ref<UIViewLeavePrompt> self(this);
    if (auto* yes = UiSystem::Find<ui::Button>(*canvas, "Panel/Yes"))
        yes->onClick = [self] {
            if (self) self->Leave();
        };
    if (auto* no = UiSystem::Find<ui::Button>(*canvas, "Panel/No"))
        no->onClick = [self] {
            if (self) self->Close();
        };
    canvas->SetActive(false);
}

bool UIViewLeavePrompt::showing() const {
    return canvas_ && canvas_->activeSelf();
}

void UIViewLeavePrompt::Open() {
    if (GameObject* c = canvas_.get()) c->SetActive(true);
}

void UIViewLeavePrompt::Close() {
    if (GameObject* c = canvas_.get()) c->SetActive(false);
}

bool UIViewLeavePrompt::Faded() const {
    GameObject* fade = UiSystem::FindObject(machine(), UIViewFadeHUD::kCanvasName);
    return fade && fade->activeInHierarchy();
}

void UIViewLeavePrompt::Leave() {
    Close();
    RoomService* r = HudLocal::Room(machine());
    auto* net = RealtimeNetworkManager::Instance(machine());
    // The panel is already closed by now, so a refused leave still dismisses it.
    if (leaving_ || !r || !r->isConnected() || (net && net->applicationQuitting)) return;
    leaving_ = true;
    machine().log().Info("UIViewLeavePrompt.Leave: " + r->roomName());
    r->Disconnect();
}

void UIViewLeavePrompt::Update() {
    if (!canvas_ || !machine().input().backPressed()) return;
    if (showing())
        Close();
    else if (!leaving_ && !Faded())
        Open();
}

}  // namespace quillet
