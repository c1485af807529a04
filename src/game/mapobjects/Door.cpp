#include "game/mapobjects/Door.h"

#include "engine/Machine.h"
#include "engine/animation/Animator.h"
#include "engine/physics/BoxCollider.h"
#include "game/mapobjects/LayerFilter.h"

namespace quillet {

namespace {
// The open door's box covers only one half of the opening.
const Vec3 kOpenCenter{0.5f, 0.0f, 0.0f};
const Vec3 kOpenSize{1.0f, 2.0f, 0.2f};
const Vec3 kClosedCenter{0.0f, 0.0f, 0.0f};
const Vec3 kClosedSize{2.0f, 2.0f, 0.2f};
}  // namespace

void Door::Awake() {
    if (!animator) animator = Ref<Animator>(gameObject().GetComponentInChildren<Animator>(true));
}

void Door::OnTriggerEnter(Collider& other) {
    if (!IsOnLayer(machine(), other, interectingLayerName) || isCharacterStaying) return;
    isCharacterStaying = true;
    Open();
    // A second visitor arriving while the check runs must not start a second one: two checks
    // would close the door under the first visitor's feet.
    if (!closingCheckRunning_) closingCheck_ = StartRoutine(ClosingCheck());
}

void Door::OnTriggerStay(Collider& other) {
    if (IsOnLayer(machine(), other, interectingLayerName)) isCharacterStaying = true;
}

void Door::Open() {
    if (animator) animator->SetBool(kIsOpenParameter, true);
    isOpen_ = true;
    StopRoutine(move_);
    move_ = StartRoutine(MoveBlockingBox(kOpenCenter, kOpenSize));
}

void Door::Close() {
    if (animator) animator->SetBool(kIsOpenParameter, false);
    isOpen_ = false;
    StopRoutine(move_);
    move_ = StartRoutine(MoveBlockingBox(kClosedCenter, kClosedSize));
}

Routine Door::ClosingCheck() {
    closingCheckRunning_ = true;
    for (;;) {
        co_await Wait(kClosingCheckPeriod);
        if (!isCharacterStaying) break;
        isCharacterStaying = false;
    }
    closingCheckRunning_ = false;
    Close();
}

Routine Door::MoveBlockingBox(Vec3 center, Vec3 size) {
    co_await Wait(timeToMove);
    if (!blockingBox) co_return;
    blockingBox->center = center;
    blockingBox->size = size;
}

}  // namespace quillet
