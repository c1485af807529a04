#pragma once

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

class CharacterEmoticon;
class CharacterInventory;
class CharacterMovement;
class CharacterState;
class CharacterTeam;
class NavMeshAgent;
class Rigidbody;

/// Drives a bot on the machine that owns it (the master client): every two seconds it picks the
/// nearest enemy it can walk to, heads for it keeping a distance that suits its weapon, faces
/// where it last saw it (refreshed once a second) and holds fire for a tenth of a second every
/// quarter second while the enemy is in range. It jumps across navigation links by a push and
/// taunts when its target is dying. On the player's own hero it only switches the agent off.
class CharacterAI : public NetworkBehaviour {
public:
    /// The search radius, and the firing ranges.
    static constexpr float kMaxTargetDistance = 50.0f;
    static constexpr float kMaxFireDistance = 20.0f;
    static constexpr float kMaxMeleeFireDistance = 7.0f;
    /// Stopping distances by weapon, and the back-off rule of ranged weapons.
    static constexpr float kMeleeStoppingDistance = 2.0f;
    static constexpr float kRangedStoppingDistance = 7.0f;
    static constexpr float kBackOffDistance = 5.0f;
    /// How far behind itself a bot wanders without a target or backs off.
    static constexpr float kRetreatDistance = 5.0f;
    static constexpr float kSearchPeriod = 2.0f;
    static constexpr float kAimRefreshPeriod = 1.0f;
    static constexpr float kWeaponCheckPeriod = 0.25f;
    static constexpr float kFireHoldTime = 0.1f;
    /// The link jump: horizontal gain on the way to the link's end, and the upward speed.
    static constexpr float kLinkJumpGain = 1.5f;
    static constexpr float kLinkJumpUp = 5.0f;

    /// The nearest enemy a seeker can reach and its straight-line distance.
    struct TargetChoice {
        CharacterState* target = nullptr;
        float distance = 0.0f;
    };

    Ref<GameObject> currentTarget;
    /// The aim point: where the bot believes its target is.
    Vec3 PositionOfcurrentTargetThoughtByAI{0.0f};

    Ref<CharacterMovement> characterMovement;
    Ref<CharacterInventory> characterInventory;
    Ref<CharacterState> characterState;
    Ref<CharacterEmoticon> characterEmoticon;
    Ref<CharacterTeam> characterTeam;
    Ref<Rigidbody> rigidbodyToUse;
    Ref<NavMeshAgent> navAgent;

    static void Describe(Fields<CharacterAI>& f);

    /// Among the characters of the scene, in scene order: the nearest one within maxDistance
    /// that is alive (not on the mech, not respawning), not the seeker, not on the seeker's team,
    /// and to which a complete navigation path leads from `from`. A later candidate at exactly
    /// the best distance so far wins. With walkOnly, paths that cross a navigation link do not
    /// count (a hero cannot jump).
    static TargetChoice FindNearestReachableEnemy(Machine& machine, CharacterState& seeker,
                                                  const Vec3& from, float maxDistance,
                                                  bool walkOnly = false);
    /// The character's current weapon is a melee weapon.
    static bool HoldsMeleeWeapon(const CharacterInventory* inventory);

    /// The agent is enabled.
    bool IsNavEnabled() const;
    /// The agent is enabled and on the navigation surface, on a link, or its path is stale.
    bool IsNavOnGround() const;
    /// A bot's enabled agent: its path cleared (when on the surface), then disabled.
    void StopNav();
    /// A bot's disabled agent is enabled again.
    void ResumeNav();

    /// Picks the target and sets the agent's destination and stopping distance.
    void TryFindTarget();
    /// The aim point becomes the target's position (or a point ahead without one).
    void SetPositionOfCurrentTargetThoughtByAI();
    /// Holds fire for a moment when the target is in range.
    void TryUseWeapon();

    CharacterState* CurrentTargetState() const;

    void Awake() override;
    void FixedUpdate() override;
    /// A target whose member goes away is let go.
    void OnPlayerInactive(RoomMember member) override;
    void OnNetworkInstantiate(const InstantiateInfo& info) override;

private:
    bool IsBot() const;
    /// Connected, on the owner's machine, alive or on the mech.
    bool CanAct() const;
    void Taunt();
    Routine TargetRoutine();
    Routine WeaponRoutine();
    Routine FireRoutine();
};

}  // namespace quillet
