/*
 * Takes a planted mine from creation through contact and fuse to its explosion.
 * OnNetworkInstantiate reads the planter, and UpdateMarker reads the team and decides whether the
 * guide is visible here. Contact, ForceExplode and CheckCount only raise isTouched; Update on the
 * owning machine then burns the fuse, calls DieEvent and removes the object. OnDestroy spawns the
 * effect if the room is still joined.
 */
#include "game/combat/Mine.h"

#include <string>

#include "engine/Machine.h"
#include "engine/pool/PoolsManager.h"
#include "game/character/CharacterState.h"
#include "game/mapobjects/LayerFilter.h"
#include "game/match/PlayerPropertyKeys.h"
#include "game/match/TeamExtension.h"
#include "services/room/NetworkView.h"

namespace quillet {

namespace {
int32_t IntAt(const std::vector<room::Value>& data, size_t i, int32_t fallback) {
    if (i >= data.size()) return fallback;
    const int32_t* v = data[i].get<int32_t>();
    return v ? *v : fallback;
}
}  // namespace

bool Mine::GuideShown() const {
    return guide && guide->activeSelf();
}

bool Mine::Connected() const {
    RoomService* r = room();
    return r && r->inRoom();
}

void Mine::Awake() {
    if (guide) guide->SetActive(false);
    pools_ = Ref<PoolsManager>(&PoolsManager::Instance(machine()));
}

void Mine::OnNetworkInstantiate(const InstantiateInfo& info) {
    ownerPlayer = info.owner;
    // Probed with -1 because 0 is a valid planter id, so a fallback of 0 could not be told from a
    // real one.
    if (IntAt(info.data, 0, -1) < 0)
        machine().log().Warning("Mine.OnNetworkInstantiate: no planter id in the data; using 0");
    ownerCharacterID = IntAt(info.data, 0, 0);
    UpdateMarker();
}

void Mine::UpdateMarker() {
    markerUpdatePending_ = false;
    NetworkView* v = view();
    if (!v) return;
    // Set ahead of the room check because OnTriggerEnter relies on it too. It comes from the
    // creation data, so a later team change of the planter does not alter it.
    ownerTeam = static_cast<CharacterTeamType>(
        IntAt(v->instantiationData(), 1, static_cast<int32_t>(CharacterTeamType::NONE)));
    RoomService* r = room();
    bool show = false;
    if (r && r->inRoom()) {
        RoomMember local = r->localMember();
        // Only character 0 counts as the local player's own here; a mine from another character of
        // the same member goes through the team test.
        if (ownerPlayer == local && ownerCharacterID == 0) {
            show = true;
        } else if (GameObject* hero = r->MemberCharacterObject(local.id())) {
            auto* state = hero->GetComponent<CharacterState>();
            CharacterTeamType team =
                state ? TeamExtension::GetTeam(local, state->characterID) : CharacterTeamType::NONE;
            show = team != CharacterTeamType::NONE && team == ownerTeam;
        }
    }
    if (guide) guide->SetActive(show);
}

void Mine::OnPlayerPropertiesUpdate(RoomMember, const room::PropertyTable& changed) {
    RoomService* r = room();
    // Several team changes before the refresh share one routine; UpdateMarker clears the flag.
    if (!r || markerUpdatePending_) return;
    const std::string base = PlayerPropertyKeys::team;
    for (int i = 0; i < r->maxPlayers(); ++i) {
        if (!changed.Contains(base + std::to_string(i))) continue;
        // The local hero's team entry settles within the frame; read it one frame later.
        markerUpdatePending_ = true;
        StartRoutine(UpdateMarkerNextFrame());
        return;
    }
}

Routine Mine::UpdateMarkerNextFrame() {
    co_await NextFrame();
    UpdateMarker();
}

void Mine::OnTriggerEnter(Collider& other) {
    if (!isMine() || isTouched || !IsOnLayer(machine(), other, interectingLayerName)) return;
    auto* state = other.gameObject().GetComponentInParent<CharacterState>();
    if (!state) return;
    RoomMember owner = state->OwnerPlayer();
    if (ownerTeam != CharacterTeamType::NONE &&
        TeamExtension::GetTeam(owner, state->characterID) == ownerTeam)
        return;
    // Needed for team NONE, where the test above lets everyone through, the planter included.
    if (owner == ownerPlayer && state->characterID == ownerCharacterID) return;
    isTouched = true;
}

void Mine::Update() {
    if (!isMine() || !Connected() || !isTouched || exploded_) return;
    // The time is tested before it is added: with life 1 and frames of 0.4 s, lifePassed goes 0.4,
    // 0.8, 1.2 and the mine explodes in the fourth Update. A life of 0 explodes in the first.
    if (lifePassed < life) {
        lifePassed += static_cast<float>(machine().clock().deltaTime());
        return;
    }
    exploded_ = true;
    // Cleared before the call, so a handler that triggers more mines cannot raise it again.
    auto die = std::move(DieEvent);
    DieEvent = nullptr;
    if (die) die(transform().position());
    if (RoomService* r = room()) r->Destroy(gameObject());
}

void Mine::OnDestroy() {
    // Also shown for a mine removed with its bot: the mine goes up, without damage.
    RoomService* r = room();
    if (!r || !r->inRoom() || !pools_ || HitEffectPrefab.empty()) return;
    PoolsManager::SpawnTemplate(machine(), HitEffectPrefab, transform().position(), kIdentity);
}

void Mine::CheckCount(int characterID, int allowedCount) {
    int count = 1;  // this mine
    for (Mine* other : machine().scenes().FindObjectsOfType<Mine>()) {
        if (other == this || other->isDestroyed() || other->isTouched) continue;
        if (other->ownerPlayer != ownerPlayer || other->ownerCharacterID != characterID) continue;
        // With allowedCount 3 and four other untouched mines, count goes 1, 2, 3, and the last two
        // are triggered. They still burn their own fuse instead of vanishing at once.
        if (count >= allowedCount)
            other->isTouched = true;
        else
            ++count;
    }
}

}  // namespace quillet
