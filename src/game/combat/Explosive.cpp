/*
 * Runs a networked prop's explosion from request to effect. Detonate sends a call to the master
 * client, where RPCDetonateExplosive checks the sender and Explode deals the damage, removes the
 * prop from the room and passes the blast on to neighbouring props. The isExploding flag keeps
 * each prop to one blast and so ends the chain. OnDestroy shows the explosion effect, separately
 * from the damage.
 */
#include "game/combat/Explosive.h"

#include <cmath>
#include <vector>

#include "engine/Machine.h"
#include "engine/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/pool/PoolsManager.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterState.h"
#include "game/combat/PropController.h"
#include "game/match/PlayerPropertyKeys.h"
#include "game/match/TeamExtension.h"
#include "services/room/NetworkView.h"

namespace quillet {

namespace {
const Quat kEffectRotation = math::Euler(-90.0f, 0.0f, 0.0f);
constexpr float kEffectLift = 0.1f;
}  // namespace

void Explosive::Calls(RemoteCalls<Explosive>& c) {
    c.on(RemoteCallNames::DetonateExplosive, &Explosive::RPCDetonateExplosive);
}

void Explosive::Awake() {
    pools_ = Ref<PoolsManager>(&PoolsManager::Instance(machine()));
    if (!propController) propController = Ref<PropController>(machine().Instance<PropController>());
}

void Explosive::OnNetworkInstantiate(const InstantiateInfo& info) {
    // Empty data, or a first value that is not an int32_t, gives -1, and OnPropExploded later
    // receives that same number.
    const int32_t* id = info.data.empty() ? nullptr : info.data[0].get<int32_t>();
    if (!id) machine().log().Warning("Explosive.OnNetworkInstantiate: no identifier in the data");
    identifier = id ? *id : -1;
    if (spawnEffectPrefab.empty()) return;
    Vec3 at = transform().position() + Vec3(0.0f, kEffectLift, 0.0f);
    if (GameObject* effect =
            PoolsManager::SpawnTemplate(machine(), spawnEffectPrefab, at, kEffectRotation))
        effect->transform().SetParent(&transform(), true);
}

void Explosive::Detonate(int attackerCharacterID) {
    RoomService* r = room();
    NetworkView* v = view();
    if (!r || !v || !r->inRoom()) return;
    v->Call(RemoteCallNames::DetonateExplosive, CallTarget::Master(), r->localMember(),
            attackerCharacterID);
}

void Explosive::RPCDetonateExplosive(RoomMember attacker, int attackerCharacterID,
                                     const CallInfo& info) {
    RoomService* r = room();
    if (!r || !r->isMasterClient()) return;
    // A hit is decided by the attacker's own machine; nobody detonates in another's name.
    if (info.sender != attacker) {
        machine().log().Warningf(
            "Explosive.RPCDetonateExplosive: member {} asked in the name of member {}; ignored",
            info.sender.id(), attacker.id());
        return;
    }
    Explode(attacker, attackerCharacterID);
}

void Explosive::Explode(const RoomMember& attacker, int attackerCharacterID) {
    RoomService* r = room();
    if (isExploding || !r) return;
    // Raised before the chain runs: two props in range of each other would otherwise call Explode
    // back and forth without end.
    isExploding = true;
    const Vec3 centre = transform().position();
    const float horizontal = propController ? propController->knockbackHorizontalPower : 5.0f;
    const float vertical = propController ? propController->knockbackVerticalPower : 7.0f;
    const CharacterTeamType attackerTeam = TeamExtension::GetTeam(attacker, attackerCharacterID);

    // Neighbours wait here until this prop's victims are dealt with, held as Refs because one may
    // be gone by its turn. A prop with several colliders can be listed twice; isExploding makes
    // the second call return at once.
    std::vector<Ref<Explosive>> chain;
    for (Collider* c : machine().physics().OverlapSphere(centre, range, Layers::kAllLayers)) {
        GameObject& hit = c->gameObject();
        if (auto* other = hit.GetComponentInParent<Explosive>()) {
            if (other != this && other->detonatableByExplosion && !other->isExploding)
                chain.emplace_back(other);
            continue;
        }
        auto* health = hit.GetComponent<CharacterHealth>();
        auto* state = hit.GetComponent<CharacterState>();
        if (!health || !state || state->IsAway()) continue;
        CharacterTeamType victimTeam =
            TeamExtension::GetTeam(state->OwnerPlayer(), state->characterID);
        // Spares the attacker's whole team, the attacker included. With team NONE nobody is
        // skipped on this ground.
        if (attackerTeam != CharacterTeamType::NONE && attackerTeam == victimTeam) continue;
        // The y part is overwritten, so a height difference only weakens the sideways push. With
        // the fallback powers, a victim at offset (3, 0, 4) gets (0.6, 0, 0.8) * 5 = (3, 0, 4),
        // and y = 7 makes it (3, 7, 4).
        Vec3 knockback = math::Normalized(hit.transform().position() - centre) * horizontal;
        knockback.y = vertical;
        health->ReceiveAttack(attacker, attackerCharacterID, damage, AttackMethod::EXPLOSION,
                              knockback);
    }
    if (propController) propController->OnPropExploded(identifier);
    r->Destroy(gameObject());
    for (auto& other : chain)
        if (other) other->Explode(attacker, attackerCharacterID);
}

void Explosive::OnDestroy() {
    // Every member sees the prop go up when it is removed from the room.
    RoomService* r = room();
    // Outside a room, for instance once this member has left it, the removal shows no effect.
    if (!r || !r->inRoom() || !pools_ || explosionEffectPrefab.empty()) return;
    PoolsManager::SpawnTemplate(machine(), explosionEffectPrefab, transform().position(),
                                kIdentity);
}

}  // namespace quillet
