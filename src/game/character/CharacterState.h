#pragma once

#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/match/MatchTypes.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterAI;
class CharacterAnimation;
class CharacterBeadBasket;
class CharacterHealth;
class CharacterInventory;
class CharacterMovement;
class CharacterName;
class CharacterScore;
class CharacterSkin;
class CharacterStat;

/// The life cycle of a character and the hub of its components. The owner decides every change
/// and writes it to the character's "state" entry; every member runs the entry actions when the
/// change is reported, so all machines show the same thing. The owner also chains death and
/// respawn: DYING, DEAD, RESPAWNING, RESPAWNED, ALIVE.
class CharacterState : public NetworkBehaviour {
public:
    /// The layer whose showing holds the owner's pending automatic transitions (the death menu).
    static constexpr const char* kPauseMenuCanvas = "Pause Menu Canvas";

    CharacterStateType currentState = CharacterStateType::NONE;
    int characterID = 0;
    /// Pooled effect templates played on RESPAWNED and on DYING.
    std::string spawnEffect;
    std::string dyingEffect;
    Ref<GameObject> bodyNode;
    Ref<GameObject> heldWeaponNode;
    Ref<GameObject> mechVisual;
    Ref<Transform> mechUpperBodyNode;
    /// Delays of the automatic transitions, in seconds of game time.
    float dyingTime = 3.0f;
    float deadTime = 1.5f;
    float respawningTime = 0.5f;
    float respawnedTime = 0.5f;

    Ref<CharacterSkin> characterSkin;
    Ref<CharacterMovement> characterMovement;
    Ref<CharacterHealth> characterHealth;
    Ref<CharacterAnimation> characterAnimation;
    Ref<CharacterInventory> characterInventory;
    Ref<CharacterAI> characterAI;
    Ref<CharacterBeadBasket> characterBeadBasket;
    Ref<CharacterScore> characterScore;
    Ref<CharacterName> characterName;
    Ref<CharacterStat> characterStat;

    static void Describe(Fields<CharacterState>& f);

    /// The first character whose id is `characterId` and whose networked object `player` owns;
    /// null when there is none or the member is absent.
    static CharacterState* GetCharacterWithPlayerAndCharacterId(Machine& machine,
                                                                const RoomMember& player,
                                                                int characterId);

    /// The cached state; read from the owner's entry (RESPAWNED when missing) until known.
    CharacterStateType CurrentState();
    /// The member that owns the character's networked object (absent when not networked).
    RoomMember OwnerPlayer() const;
    bool IsBot() const { return characterID != 0; }
    /// Its member's connection is down and the room keeps its place: the character does
    /// nothing, nothing targets or hits it, and it waits for its member (or its leave).
    bool IsAway() const;
    bool IsAliveOrOnMech() {
        auto s = CurrentState();
        return s == CharacterStateType::ALIVE || s == CharacterStateType::ON_MECH;
    }

    /// Owner only, and only to another state: writes it (the entry actions run inside the write)
    /// and starts the automatic follow-up.
    void ChangeState(CharacterStateType newState);
    /// The entry actions of a state, on every member.
    void OnStateChange(CharacterStateType newState);

    void Awake() override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;
    void OnPlayerPropertiesUpdate(RoomMember member, const room::PropertyTable& changed) override;

private:
    Routine ChangeStateAfter(CharacterStateType newState, float time);
    static constexpr float kCutOffRecheck = 0.1f;
    bool PauseMenuShowing() const;
    void PlayEffect(const std::string& templateName, bool resetRotation);
    void LeaveMech();
    void SetMechModes(bool isOn);
};

}  // namespace quillet
