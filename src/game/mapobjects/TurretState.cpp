#include "game/mapobjects/TurretState.h"

#include "engine/Machine.h"
#include "engine/render/MeshRenderer.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterState.h"
#include "game/mapobjects/LayerFilter.h"
#include "game/mapobjects/TurretAttackMovement.h"
#include "game/mapobjects/TurretName.h"
#include "game/match/MatchTypes.h"
#include "game/match/PlayerPropertyKeys.h"
#include "services/room/NetworkView.h"

namespace quillet {

namespace {
constexpr float kFreeAlpha = 0.25f;
}  // namespace

void TurretState::Awake() {
    if (!turretName) turretName = Ref<TurretName>(GetComponent<TurretName>());
    if (!turretAttackMovement)
        turretAttackMovement = Ref<TurretAttackMovement>(
            gameObject().GetComponentInChildren<TurretAttackMovement>(true));
}

const std::string& TurretState::OwnerKey() {
    if (ownerKey_.empty()) {
        int number = turretName ? turretName->Identifier() : -1;
        ownerKey_ = std::string(RoomPropertyKeys::turretOwnerPrefix) + std::to_string(number);
    }
    return ownerKey_;
}

int TurretState::CurrentOwner() {
    RoomService* r = room();
    if (!r || !r->inRoom()) return 0;
    if (currentOwner != -1) return currentOwner;
    if (const room::Value* v = r->roomProperties().Find(OwnerKey()))
        if (const int32_t* key = v->get<int32_t>()) currentOwner = *key;
    return currentOwner;
}

void TurretState::SetCurrentOwner(int key) {
    RoomService* r = room();
    if (!r || !r->inRoom()) return;
    currentOwner = key;
    r->SetRoomProperties({{OwnerKey(), room::Value(int32_t{key})}});
}

void TurretState::Start() {
    lastSeen_ = machine().clock().time();
    OnStateChange(CurrentOwner());
}

void TurretState::OnMasterClientSwitched(RoomMember) {
    // The new master keeps the controller only if it sees it on the platform in time.
    lastSeen_ = machine().clock().time();
    isOwnerStaying = false;
}

void TurretState::OnTriggerStay(Collider& other) {
    RoomService* r = room();
    if (!r || !r->isMasterClient() || !IsOnLayer(machine(), other, interectingLayerName)) return;
    auto* state = other.gameObject().GetComponentInParent<CharacterState>();
    if (!state) return;
    CharacterStateType s = state->CurrentState();
    if (s == CharacterStateType::DYING || s == CharacterStateType::DEAD) return;
    const int key = CharacterKey(state->OwnerPlayer().id(), state->characterID);
    const int owner = CurrentOwner();
    if (owner == 0) SetCurrentOwner(key);
    if (owner == 0 || key == owner) {
        isOwnerStaying = true;
        lastSeen_ = machine().clock().time();
    }
}

void TurretState::FixedUpdate() {
    // Checked at every physics step against the time the controller was last seen, so a
    // controller that leaves or dies loses the turret within one release period, not two.
    RoomService* r = room();
    if (!r || !r->isMasterClient()) return;
    // The tolerance keeps a whole number of physics steps from reading as slightly less.
    if (machine().clock().time() - lastSeen_ < kReleaseCheckPeriod - 1e-6) return;
    isOwnerStaying = false;
    lastSeen_ = machine().clock().time();
    if (CurrentOwner() != 0) SetCurrentOwner(0);
}

void TurretState::OnRoomPropertiesUpdate(const room::PropertyTable& changed) {
    const room::Value* v = changed.Find(OwnerKey());
    if (!v) return;
    const int32_t* key = v->get<int32_t>();
    currentOwner = key ? *key : 0;
    // Each new controller gets its own retry.
    isRetry = false;
    OnStateChange(currentOwner);
}

void TurretState::OnStateChange(int newOwner) {
    TurretAttackMovement* gun = turretAttackMovement.get();
    if (newOwner != 0) {
        for (CharacterInventory* inventory :
             machine().scenes().FindObjectsOfType<CharacterInventory>()) {
            auto* view = inventory->GetComponent<NetworkView>();
            auto* state = inventory->GetComponent<CharacterState>();
            if (!view || !state || CharacterKey(view->ownerId(), state->characterID) != newOwner)
                continue;
            if (gun) gun->SetNewOwner(inventory);
            SetGuideAlpha(1.0f);
            return;
        }
        // Not created on this machine yet (or -1): unarmed here, and one more look a frame later.
        if (gun) gun->SetNewOwner(nullptr);
        SetGuideAlpha(kFreeAlpha);
        if (!isRetry) {
            isRetry = true;
            StartRoutine(RetryNextFrame(newOwner));
        }
        return;
    }
    if (gun) gun->SetNewOwner(nullptr);
    SetGuideAlpha(kFreeAlpha);
}

Routine TurretState::RetryNextFrame(int newOwner) {
    co_await NextFrame();
    // A newer controller has had its own look meanwhile.
    if (CurrentOwner() == newOwner) OnStateChange(newOwner);
}

void TurretState::SetGuideAlpha(float alpha) {
    if (guide) guide->SetColor("_Color", Color{1.0f, 1.0f, 1.0f, alpha});
}

}  // namespace quillet
