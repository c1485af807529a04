/*
 * Steers a bot and fires its weapon through two endless routines and the physics step. The
 * routines start on the owning member's copy of a bot. The target routine stores an enemy in
 * currentTarget, gives the agent a destination and records an aim point; the weapon routine reads
 * the same target to decide when to fire. FixedUpdate then hands the agent's velocity and the aim
 * direction to CharacterMovement. Disabling the agent suspends searching and firing until the
 * character is on the ground again.
 */
#include "game/character/CharacterAI.h"

#include "engine/Machine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics/Rigidbody.h"
#include "game/character/CharacterEmoticon.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterState.h"
#include "game/combat/WeaponMelee.h"
#include "game/match/CharacterTeam.h"

namespace quillet {

namespace {

// A character without a team component counts as NONE, which the enemy search treats as hostile to
// everyone, other NONE characters included.
CharacterTeamType TeamOf(CharacterState& c) {
    auto* team = c.GetComponent<CharacterTeam>();
    return team ? team->Team() : CharacterTeamType::NONE;
}

bool CrossesLink(const NavMeshPath& path) {
    for (uint8_t flags : path.cornerFlags)
        if (flags & NavMeshPath::kLinkStart) return true;
    return false;
}

}  // namespace

void CharacterAI::Describe(Fields<CharacterAI>& f) {
    f.add("navAgent", &CharacterAI::navAgent);
}

// An agent already assigned through the described field is kept. Components that are absent stay
// null, so later code tests them before use.
void CharacterAI::Awake() {
    characterMovement = GetComponent<CharacterMovement>();
    characterInventory = GetComponent<CharacterInventory>();
    characterState = GetComponent<CharacterState>();
    characterEmoticon = GetComponent<CharacterEmoticon>();
    characterTeam = GetComponent<CharacterTeam>();
    rigidbodyToUse = GetComponent<Rigidbody>();
    if (!navAgent) navAgent = GetComponent<NavMeshAgent>();
}

bool CharacterAI::IsBot() const {
    return characterState && characterState->IsBot();
}

// IsBot() has to come before the state test, because it is what rules out a null characterState.
bool CharacterAI::CanAct() const {
    RoomService* r = room();
    return r && r->inRoom() && !r->rejoining() && isMine() && IsBot() &&
           characterState->IsAliveOrOnMech();
}

CharacterState* CharacterAI::CurrentTargetState() const {
    GameObject* o = currentTarget.get();
    CharacterState* target = o ? o->GetComponent<CharacterState>() : nullptr;
    // A target whose member went away is dropped at once, not at the next search.
    return target && !target->IsAway() ? target : nullptr;
}

// ------------------------------------------------------------------ navigation switches

bool CharacterAI::IsNavEnabled() const {
    return navAgent && navAgent->enabled();
}

// Being on a link or holding a stale path still counts, so FixedUpdate keeps using the agent's
// velocity in those moments instead of switching to the rigidbody's.
bool CharacterAI::IsNavOnGround() const {
    return IsNavEnabled() &&
           (navAgent->isOnNavMesh() || navAgent->isOnOffMeshLink() || navAgent->isPathStale());
}

// The path is cleared while the agent is still enabled and on the mesh. Disabling it also ends a
// running FireRoutine and makes TryFindTarget return early.
void CharacterAI::StopNav() {
    if (!IsBot() || !IsNavEnabled()) return;
    if (navAgent->isOnNavMesh()) {
        navAgent->ResetPath();
        navAgent->isStopped = true;
    }
    navAgent->setEnabled(false);
}

// Does nothing while the agent is enabled, so FixedUpdate can call it every step. Clearing
// isStopped undoes what StopNav set; otherwise the agent would come back enabled but halted.
void CharacterAI::ResumeNav() {
    if (!IsBot() || !navAgent || navAgent->enabled()) return;
    navAgent->setEnabled(true);
    navAgent->isStopped = false;
}

// ------------------------------------------------------------------ creation and routines

void CharacterAI::OnPlayerInactive(RoomMember member) {
    // Reads the stored object directly, since CurrentTargetState() answers null for a member
    // already away and the stale reference would then stay.
    GameObject* o = currentTarget.get();
    CharacterState* target = o ? o->GetComponent<CharacterState>() : nullptr;
    if (target && target->OwnerPlayer() == member) currentTarget = {};
}

void CharacterAI::OnNetworkInstantiate(const InstantiateInfo&) {
    if (!navAgent) return;
    // Other members' copies are placed by the transform synchroniser, never by their agent.
    if (!isMine() || !IsBot()) {
        navAgent->setEnabled(false);
        return;
    }
    navAgent->updateRotation = false;  // the movement turns the body
    StartRoutine(TargetRoutine());
    StartRoutine(WeaponRoutine());
}

// One cycle lasts half the search period plus the aim refresh period. The aim point is renewed
// twice per cycle and stays fixed in between, so the bot aims where the target was, not where it
// is.
Routine CharacterAI::TargetRoutine() {
    for (;;) {
        co_await Wait(kSearchPeriod / 2);
        TryFindTarget();
        SetPositionOfCurrentTargetThoughtByAI();
        co_await Wait(kAimRefreshPeriod);
        SetPositionOfCurrentTargetThoughtByAI();
    }
}

Routine CharacterAI::WeaponRoutine() {
    for (;;) {
        co_await Wait(kWeaponCheckPeriod);
        TryUseWeapon();
    }
}

// Calls UseWeapon on each frame until the summed frame times reach the hold time, like a trigger
// held down.
Routine CharacterAI::FireRoutine() {
    float elapsed = 0.0f;
    // A bot in the air (its agent off) does not fire.
    while (elapsed < kFireHoldTime && IsNavEnabled()) {
        if (characterInventory) characterInventory->UseWeapon();
        elapsed += machine().clock().deltaTime();
        co_await NextFrame();
    }
}

// ------------------------------------------------------------------ decisions

CharacterAI::TargetChoice CharacterAI::FindNearestReachableEnemy(Machine& machine,
                                                                 CharacterState& seeker,
                                                                 const Vec3& from,
                                                                 float maxDistance, bool walkOnly) {
    TargetChoice best;
    // The best distance starts as the search limit and shrinks with each accepted enemy. With a
    // limit of 30 and reachable enemies at 20, 25 and 12, the first is taken, the second skipped
    // and the third wins. Distances are straight lines, not path lengths.
    best.distance = maxDistance;
    CharacterTeamType ownTeam = TeamOf(seeker);
    NavMeshPath path;
    for (CharacterState* c : machine.scenes().FindObjectsOfType<CharacterState>()) {
        if (c == &seeker || c->CurrentState() != CharacterStateType::ALIVE || c->IsAway()) continue;
        if (ownTeam != CharacterTeamType::NONE && ownTeam == TeamOf(*c)) continue;
        Vec3 at = c->transform().position();
        float d = math::Distance(from, at);
        machine.navigation().CalculatePath(from, at, path);
        // A partial path is rejected, however near the enemy. At equal distance the later
        // candidate replaces the earlier one.
        if (d > best.distance || path.status != NavMeshPathStatus::PathComplete) continue;
        if (walkOnly && CrossesLink(path)) continue;
        best.target = c;
        best.distance = d;
    }
    return best;
}

// A missing inventory and an empty hand both give false, as a dynamic_cast of null is null.
bool CharacterAI::HoldsMeleeWeapon(const CharacterInventory* inventory) {
    return inventory && dynamic_cast<const WeaponMelee*>(inventory->CurrentWeapon()) != nullptr;
}

// Reacts to the previous target dying, so it must run before TryFindTarget clears currentTarget.
void CharacterAI::Taunt() {
    CharacterState* previous = CurrentTargetState();
    if (!previous || !characterEmoticon) return;
    if (characterEmoticon->CurrentEmoticon() != EmoticonType::NONE) return;
    if (previous->CurrentState() != CharacterStateType::DYING) return;
    int r = machine().random().Range(0, 100);
    // The remainder picks the reaction: 11 gives SURPRISED, 10 gives HAPPY, and 12, 13 or 14 show
    // nothing.
    if (r % 5 == 1)
        characterEmoticon->SetEmoticon(EmoticonType::SURPRISED);
    else if (r % 5 == 0)
        characterEmoticon->SetEmoticon(EmoticonType::HAPPY);
}

void CharacterAI::TryFindTarget() {
    if (!CanAct() || !IsNavEnabled() || !navAgent->isOnNavMesh()) return;
    Taunt();
    currentTarget = {};
    Vec3 at = transform().position();
    TargetChoice choice =
        FindNearestReachableEnemy(machine(), *characterState, at, kMaxTargetDistance);
    NavMeshAgent& agent = *navAgent;
    // Without an enemy, the bot heads for a point behind its back and currentTarget stays empty
    // until a later search.
    if (!choice.target) {
        agent.SetDestination(agent.transform().position() -
                             kRetreatDistance * agent.transform().forward());
        return;
    }
    currentTarget = choice.target->gameObject();
    Vec3 targetAt = choice.target->transform().position();
    // The order of these cases matters: a target lacking this component is approached all the way
    // whatever the weapon, and a melee holder closes in before the back-off distance is
    // considered.
    if (!choice.target->GetComponent<CharacterAI>()) {
        agent.SetDestination(targetAt);
        agent.stoppingDistance = 0.0f;
    } else if (HoldsMeleeWeapon(characterInventory.get())) {
        agent.SetDestination(targetAt);
        agent.stoppingDistance = kMeleeStoppingDistance;
    } else if (choice.distance < kBackOffDistance) {
        agent.SetDestination(at - kRetreatDistance * transform().forward());
        agent.stoppingDistance = 0.0f;
    } else {
        agent.SetDestination(targetAt);
        agent.stoppingDistance = kRangedStoppingDistance;
    }
}

void CharacterAI::SetPositionOfCurrentTargetThoughtByAI() {
    if (CharacterState* target = CurrentTargetState())
        PositionOfcurrentTargetThoughtByAI = target->transform().position();
    else
        PositionOfcurrentTargetThoughtByAI = transform().position() + transform().forward();
}

void CharacterAI::TryUseWeapon() {
    if (!CanAct()) return;
    CharacterState* target = CurrentTargetState();
    if (!target || !target->GetComponent<CharacterInventory>()) return;
    // Measured afresh, because both characters may have moved since the search. A melee weapon
    // must pass both limits.
    float d = math::Distance(transform().position(), target->transform().position());
    if (d > kMaxFireDistance) return;
    if (HoldsMeleeWeapon(characterInventory.get()) && d > kMaxMeleeFireDistance) return;
    StartRoutine(FireRoutine());
}

// ------------------------------------------------------------------ the physics step

void CharacterAI::FixedUpdate() {
    if (!CanAct() || !characterMovement) return;
    // Must precede the link test, which needs an enabled agent.
    if (characterMovement->IsOnGround()) ResumeNav();
    if (IsNavEnabled() && navAgent->isOnOffMeshLink()) {
        Vec3 at = transform().position();
        // The sideways push grows with the remaining offset: an end 3 away in x and 1 in z gets
        // three times the push along x. The upward part is constant, whatever the height of the
        // end.
        Vec3 toEnd = navAgent->currentOffMeshLinkData().endPos - at;
        characterMovement->TryGetForce(
            at, Vec3(toEnd.x * kLinkJumpGain, kLinkJumpUp, toEnd.z * kLinkJumpGain));
    }
    // The link jump above also works without a target; steering and turning do not.
    if (!CurrentTargetState()) return;
    // With the agent off, as in the air, the rigidbody's own velocity is passed on, or zero if
    // there is none.
    Vec3 velocity = IsNavOnGround()  ? navAgent->velocity()
                    : rigidbodyToUse ? rigidbodyToUse->velocity()
                                     : vec3::zero;
    characterMovement->MoveAndRotateByNavAgent(
        velocity, PositionOfcurrentTargetThoughtByAI - transform().position());
}

}  // namespace quillet
