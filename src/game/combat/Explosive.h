#pragma once

#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class PoolsManager;
class PropController;

/// An explosive prop of the map, a networked object the master client creates (instantiation
/// data [identifier]). A weapon hit asks the master to detonate it; the master takes the first
/// request only, deals the blast in the attacker's name, sets off neighbouring props that react
/// to explosions (each once), and removes the prop everywhere; its controller respawns it.
class Explosive : public NetworkBehaviourWithCalls<Explosive> {
public:
    int identifier = -1;
    bool detonatableByExplosion = false;
    std::string explosionEffectPrefab;
    std::string spawnEffectPrefab;
    int damage = 50;
    float range = 3.0f;
    bool isExploding = false;
    Ref<PropController> propController;

    static void Describe(Fields<Explosive>& f) {
        f.add("detonatableByExplosion", &Explosive::detonatableByExplosion)
            .add("explosionEffectPrefab", &Explosive::explosionEffectPrefab)
            .add("spawnEffectPrefab", &Explosive::spawnEffectPrefab)
            .add("damage", &Explosive::damage)
            .add("range", &Explosive::range);
    }
    static void Calls(RemoteCalls<Explosive>& c);

    int Identifier() const { return identifier; }
    bool DetonatableByExplosion() const { return detonatableByExplosion; }
    const std::string& ExplosionEffectPrefab() const { return explosionEffectPrefab; }

    /// On the machine that decided a weapon hit on the prop: asks the master to detonate it in
    /// the name of this machine's character `attackerCharacterID`.
    void Detonate(int attackerCharacterID);
    /// Master only: the request of `attacker`'s machine; the first one wins.
    void RPCDetonateExplosive(RoomMember attacker, int attackerCharacterID, const CallInfo& info);

    void Awake() override;
    void OnDestroy() override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;

private:
    /// Master only: the blast, the chain and the removal; nothing on a second call.
    void Explode(const RoomMember& attacker, int attackerCharacterID);

    Ref<PoolsManager> pools_;
};

}  // namespace quillet
