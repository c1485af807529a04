#pragma once

#include <functional>
#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/match/MatchTypes.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class PoolsManager;

/// A planted mine (the networked template "Mine", instantiation data [planter characterID,
/// planter team]). Its marker shows only to the planter and the planter's team-mates. The owner's
/// machine alone reacts to contacts: an enemy walking in triggers it, and once the fuse has burnt
/// it raises DieEvent (the mine weapon deals the damage) and is destroyed everywhere.
class Mine : public NetworkBehaviour {
public:
    /// Raised once with the mine's position when it explodes, on the owner's machine.
    std::function<void(const Vec3&)> DieEvent;
    std::string interectingLayerName = "Character";
    /// Fuse: delay between triggering and exploding (the planting weapon sets it).
    float life = 0.0f;
    float lifePassed = 0.0f;
    Ref<GameObject> guide;
    std::string HitEffectPrefab;
    RoomMember ownerPlayer;
    int ownerCharacterID = 0;
    CharacterTeamType ownerTeam = CharacterTeamType::NONE;
    bool isTouched = false;

    static void Describe(Fields<Mine>& f) {
        f.add("interectingLayerName", &Mine::interectingLayerName)
            .add("life", &Mine::life)
            .add("guide", &Mine::guide)
            .add("HitEffectPrefab", &Mine::HitEffectPrefab);
    }

    RoomMember OwnerPlayer() const { return ownerPlayer; }
    int OwnerCharacterID() const { return ownerCharacterID; }
    /// The marker is showing on this machine.
    bool GuideShown() const;

    /// On the owner's machine right after planting: the planter keeps at most `allowedCount`
    /// mines, this one included; the surplus (in scene order) is triggered.
    void CheckCount(int characterID, int allowedCount);
    void ForceExplode() { isTouched = true; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void OnTriggerEnter(Collider& other) override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;
    void OnPlayerPropertiesUpdate(RoomMember member, const room::PropertyTable& changed) override;

private:
    void UpdateMarker();
    Routine UpdateMarkerNextFrame();
    bool Connected() const;

    bool exploded_ = false;
    bool markerUpdatePending_ = false;
    // Kept from creation: lookups are not safe while the machine itself goes away.
    Ref<PoolsManager> pools_;
};

}  // namespace quillet
