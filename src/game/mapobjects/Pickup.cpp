/*
 * Runs a pickup box from creation to removal as a request to the master client. Instantiation data
 * sets the identifier and, through ReadData, whatever the subclass needs. A trigger contact on the
 * character owner's machine sends ClaimPickup to the master, which checks the claim, marks the
 * box, calls the subclass's Grant, tells the spawner and destroys the object. The spawner
 * reference therefore matters on the master alone.
 */
#include "game/mapobjects/Pickup.h"

#include "engine/Machine.h"
#include "engine/Math.h"
#include "engine/pool/PoolsManager.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterState.h"
#include "game/mapobjects/LayerFilter.h"
#include "game/mapobjects/PickupSpawner.h"
#include "game/match/PlayerPropertyKeys.h"
#include "services/room/NetworkView.h"

namespace quillet {

namespace {
const Quat kEffectRotation = math::Euler(-90.0f, 0.0f, 0.0f);
constexpr float kEffectLift = 0.1f;
}  // namespace

void Pickup::Calls(RemoteCalls<Pickup>& c) {
    c.on(RemoteCallNames::ClaimPickup, &Pickup::RPCClaimPickup);
}

void Pickup::Awake() {
    if (!spawner) spawner = Ref<PickupSpawner>(machine().Instance<PickupSpawner>());
}

void Pickup::OnNetworkInstantiate(const InstantiateInfo& info) {
    const int32_t* id = info.data.empty() ? nullptr : info.data[0].get<int32_t>();
    if (!id) machine().log().Warning("Pickup.OnNetworkInstantiate: no identifier in the data");
    // Without a readable identifier the box stays usable under -1, a number that matches no spawn
    // point.
    identifier = id ? *id : -1;
    ReadData(info.data);
    if (spawnEffectPrefab.empty()) return;
    Vec3 at = transform().position() + Vec3(0.0f, kEffectLift, 0.0f);
    if (GameObject* effect =
            PoolsManager::SpawnTemplate(machine(), spawnEffectPrefab, at, kEffectRotation))
        effect->transform().SetParent(&transform(), true);
}

void Pickup::OnTriggerEnter(Collider& other) {
    // isClaimed is set on the master alone, so on other machines this test does not stop a second
    // request; the same test in RPCClaimPickup does.
    if (isClaimed || !IsOnLayer(machine(), other, interectingLayerName)) return;
    auto* state = other.gameObject().GetComponentInParent<CharacterState>();
    NetworkView* v = view();
    // The character's owner alone claims, so each touch makes one claim room-wide.
    if (!state || !v || !state->isMine() || state->CurrentState() != CharacterStateType::ALIVE)
        return;
    // Two members touching the box at once both send a claim; the master grants whichever it
    // handles first.
    v->Call(RemoteCallNames::ClaimPickup, CallTarget::Master(), state->OwnerPlayer(),
            state->characterID);
}

void Pickup::RPCClaimPickup(RoomMember member, int characterID, const CallInfo& info) {
    RoomService* r = room();
    if (!r || !r->isMasterClient() || isClaimed) return;
    // A member claims for its own characters only.
    if (info.sender != member) {
        machine().log().Warningf("Pickup.RPCClaimPickup: member {} claimed for member {}; ignored",
                                 info.sender.id(), member.id());
        return;
    }
    CharacterState* character =
        CharacterState::GetCharacterWithPlayerAndCharacterId(machine(), member, characterID);
    if (!character || character->CurrentState() != CharacterStateType::ALIVE) return;
    // With the default reach of 4, a character 3 units off on both x and z is about 4.24 away and
    // is refused, while 2 and 3 units give about 3.61 and pass. A refusal leaves the box
    // claimable.
    if (math::Distance(character->transform().position(), transform().position()) > claimReach) {
        machine().log().Warningf(
            "Pickup.RPCClaimPickup: member {} character {} is too far; ignored", member.id(),
            characterID);
        return;
    }
    // The mark goes up before Grant so that no later claim can pass. The spawner hears of it
    // before Destroy because it reads the box's type and identifier, and its respawn time has to
    // stand before a refill finds the point empty.
    isClaimed = true;
    Grant(*character);
    if (spawner) spawner->OnPickupClaimed(*this);
    r->Destroy(gameObject());
}

void MedicalKit::Grant(CharacterState& character) {
    isHealing = true;
    if (character.characterHealth) character.characterHealth->ReceiveHeal(healAmount);
}

void RandomItem::ReadData(const std::vector<room::Value>& data) {
    // With no second value itemType keeps its present setting, "None" by default.
    if (data.size() < 2) return;
    if (const std::string* item = data[1].get<std::string>())
        itemType = *item;
    else
        machine().log().Warning("RandomItem.OnNetworkInstantiate: the item is not a text");
}

void RandomItem::Grant(CharacterState& character) {
    isAdding = true;
    NetworkView* v = character.view();
    // A box holding "None" gives nothing, yet it is still used up and starts the respawn wait.
    if (!v || itemType == "None") return;
    // The inventory applies items on its owner's machine only.
    v->Call(RemoteCallNames::AddAmmo, CallTarget::To(character.OwnerPlayer()), itemType);
}

}  // namespace quillet
