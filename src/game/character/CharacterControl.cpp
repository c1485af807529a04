#include "game/character/CharacterControl.h"

#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterState.h"

namespace quillet {

namespace {

constexpr float kZeroSqr = 1e-12f;

Vec3 Horizontal(Vec3 v) {
    v.y = 0.0f;
    return v;
}

}  // namespace

void CharacterControl::Awake() {
    characterMovement = GetComponent<CharacterMovement>();
    characterInventory = GetComponent<CharacterInventory>();
    characterState = GetComponent<CharacterState>();
}

void CharacterControl::Start() {
    cameraToUse = Camera::main(machine());
    // Only the copy that drives its hero needs a camera; the others stay quiet.
    if (!cameraToUse && Drives()) machine().log().Warning(kNoCameraWarning);
}

bool CharacterControl::Drives() const {
    RoomService* r = room();
    // Cut off from the room, the hero takes no input until its place is back.
    return r && r->inRoom() && !r->rejoining() && isMine() && characterState &&
           !characterState->IsBot();
}

bool CharacterControl::CanAct() {
    return Drives() && characterState->IsAliveOrOnMech();
}

void CharacterControl::FixedUpdate() {
    if (!Drives() || !characterMovement) return;
    moveVector = aimVector = vec3::zero;
    if (characterState->IsAliveOrOnMech()) {
        Input& input = machine().input();
        float h = input.GetAxis(Input::kHorizontal);
        float v = input.GetAxis(Input::kVertical);
        float ah = input.GetAxis(Input::kAimHorizontal);
        float av = input.GetAxis(Input::kAimVertical);
        Vec3 forward = vec3::forward;
        Vec3 right = vec3::right;
        // A camera that comes after the character (with its map, say) is taken when it appears.
        if (!cameraToUse) cameraToUse = Camera::main(machine());
        if (Camera* camera = cameraToUse.get()) {
            Transform& t = camera->transform();
            Vec3 flat = Horizontal(t.forward());
            // A camera looking straight down has no horizontal forward: its up points the way
            // the screen's top does.
            if (math::SqrMagnitude(flat) <= kZeroSqr) flat = Horizontal(t.up());
            cameraForward = math::Normalized(flat);
            forward = cameraForward;
            right = t.right();
        }
        moveVector = v * forward + h * right;
        aimVector = av * forward + ah * right;
    }
    characterMovement->MoveAndRotateByControl(moveVector, aimVector);
}

void CharacterControl::Update() {
    if (!CanAct() || !characterInventory) return;
    if (machine().input().GetButton(Input::kFire)) characterInventory->UseWeapon();
}

}  // namespace quillet
