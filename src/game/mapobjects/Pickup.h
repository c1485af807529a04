#pragma once

#include <string>
#include <vector>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterState;
class PickupSpawner;

/// A pickup box, a networked object the master client creates (instantiation data
/// [identifier, ...]). A character touching it on its owner's machine claims it from the master;
/// the master grants the first claim only, removes the box everywhere and has it respawned.
class Pickup : public NetworkBehaviourWithCalls<Pickup> {
public:
    int identifier = -1;
    std::string interectingLayerName = "Character";
    std::string spawnEffectPrefab;
    /// The master grants a claim only to a character this near the box (its copy may lag).
    float claimReach = 4.0f;
    bool isClaimed = false;
    Ref<PickupSpawner> spawner;

    static void Calls(RemoteCalls<Pickup>& c);

    int Identifier() const { return identifier; }

    /// Master only: a claim by `member`'s character `characterID`.
    void RPCClaimPickup(RoomMember member, int characterID, const CallInfo& info);

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;

protected:
    template <typename T>
    static void DescribePickup(Fields<T>& f) {
        f.template add<std::string>("interectingLayerName", &T::interectingLayerName)
            .template add<std::string>("spawnEffectPrefab", &T::spawnEffectPrefab)
            .template add<float>("claimReach", &T::claimReach);
    }
    /// The box's content for this character, on the master.
    virtual void Grant(CharacterState& character) = 0;
    /// The instantiation data beyond the identifier.
    virtual void ReadData(const std::vector<room::Value>& /*data*/) {}
};

/// Heals the character that takes it.
class MedicalKit : public Pickup {
public:
    int healAmount = 50;
    bool isHealing = false;
    std::string healEffectPrefab;

    static void Describe(Fields<MedicalKit>& f) {
        DescribePickup(f);
        f.add("healAmount", &MedicalKit::healAmount)
            .add("healEffectPrefab", &MedicalKit::healEffectPrefab);
    }

protected:
    void Grant(CharacterState& character) override;
};

/// Hands its item (instantiation datum 1) to the inventory of the character that takes it.
class RandomItem : public Pickup {
public:
    std::string itemType = "None";
    bool isAdding = false;
    std::string addEffectPrefab;

    static void Describe(Fields<RandomItem>& f) {
        DescribePickup(f);
        f.add("itemType", &RandomItem::itemType)
            .add("addEffectPrefab", &RandomItem::addEffectPrefab);
    }

protected:
    void Grant(CharacterState& character) override;
    void ReadData(const std::vector<room::Value>& data) override;
};

}  // namespace quillet
