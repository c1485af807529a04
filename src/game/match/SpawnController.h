#pragma once

#include <string>
#include <vector>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

/// A character spawn point and how often this machine has used it.
struct PositionAndUsage {
    Ref<GameObject> characterPosition;
    int32_t usedTime = 0;
};

/// Places characters: this machine's hero after the map loads and at every respawn; on the
/// master client also the bots, kept at the room capacity minus the members.
class SpawnController : public NetworkBehaviour {
public:
    std::string characterPrefabName = "Character";
    std::vector<PositionAndUsage> characterPositions;
    /// Skin resource names bots may wear.
    std::vector<std::string> aiCharacterHeroIDs;
    std::string explosiveBoxPrefabName = "Explosion Cube";
    std::vector<Ref<GameObject>> explosiveBoxPositions;
    double explosiveBoxRespawnPeriod = 3;
    std::string randomItemBoxPrefabName = "Random Item Cube";
    std::vector<Ref<GameObject>> randomItemBoxesPositions;
    std::vector<std::string> itemTypesForRandomItemBox;
    double randomItemBoxRespawnPeriod = 3;
    int32_t maxNumberRandomItemBox = 2;
    std::string medicalKitPrefabName = "Medical Kit";
    std::vector<Ref<GameObject>> medicalKitPositions;
    double medicalKitRespawnPeriod = 3;
    /// The periodic bot check waits a random time in this range.
    float botCheckMinSeconds = 2.0f;
    float botCheckMaxSeconds = 7.0f;

    static void Describe(Fields<SpawnController>& f) {
        f.add("characterPrefabName", &SpawnController::characterPrefabName)
            .add("aiCharacterHeroIDs", &SpawnController::aiCharacterHeroIDs)
            .add("explosiveBoxPrefabName", &SpawnController::explosiveBoxPrefabName)
            .add("explosiveBoxRespawnPeriod", &SpawnController::explosiveBoxRespawnPeriod)
            .add("randomItemBoxPrefabName", &SpawnController::randomItemBoxPrefabName)
            .add("itemTypesForRandomItemBox", &SpawnController::itemTypesForRandomItemBox)
            .add("randomItemBoxRespawnPeriod", &SpawnController::randomItemBoxRespawnPeriod)
            .add("maxNumberRandomItemBox", &SpawnController::maxNumberRandomItemBox)
            .add("medicalKitPrefabName", &SpawnController::medicalKitPrefabName)
            .add("medicalKitRespawnPeriod", &SpawnController::medicalKitRespawnPeriod)
            .add("botCheckMinSeconds", &SpawnController::botCheckMinSeconds)
            .add("botCheckMaxSeconds", &SpawnController::botCheckMaxSeconds);
    }

    static SpawnController* Instance(Machine& machine);

    const std::vector<std::string>& ItemTypesForRandomItemBox() const {
        return itemTypesForRandomItemBox;
    }

    void InitializeAfterMapLoad();
    /// The owner asks for a spawn point when its character enters RESPAWNING.
    void RespawnCharacter(Transform& characterTransform);
    /// The bot population step (master client only).
    void CheckRespawnableAICharacters(bool isInitial);

    /// The least-used character spawn point (first in the shuffled order among equals), counted.
    GameObject* ChooseSpawnPoint();
    GameObject* SpawnCharacter();
    GameObject* SpawnAICharacter(int id, bool isInitial);
    void DestroyAICharacter(GameObject& bot);
    /// Master client: bots belong to the master, so those of a master that dropped go at once
    /// and the fill replaces them; only heroes wait for their members.
    void DestroyBotsOfAwayMembers();
    void ResetCharacter(Transform& characterTransform, const Vec3& spawnPosition);

    void OnMasterClientSwitched(RoomMember newMaster) override;
    void OnPlayerInactive(RoomMember member) override;

private:
    Routine PeriodicBotCheck();
    /// The fill's step `count` times: bots that went with their master come back at once.
    Routine ReplaceBots(int count);
    bool reportedNoBotSkins_ = false;
};

}  // namespace quillet
