/*
 * Runs a character's life cycle as a state machine shared through the room. ChangeState writes the
 * owner's new state to its property entry; the report comes back through OnPlayerPropertiesUpdate,
 * which updates currentState and runs OnStateChange on each machine, and ChangeState then starts
 * the timer for the following state. currentState serves both as a cache and as the guard against
 * running entry actions twice. OnStateChange drives the sibling components found in Awake, so
 * Awake has to come first, and it limits placement, physics and score changes to the owner's copy.
 */
#include "game/character/CharacterState.h"

#include "engine/Machine.h"
#include "engine/VibrationDevice.h"
#include "engine/pool/PoolsManager.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterAnimation.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInstantiationData.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterSkin.h"
#include "game/character/CharacterStat.h"
#include "game/flow/OptionManager.h"
#include "game/match/SpawnController.h"
#include "game/match/StateExtensions.h"
#include "game/match/TimeController.h"
#include "game/ui/UIManager.h"
#include "services/room/NetworkView.h"

namespace quillet {

namespace {

// Effects stand upright: -90 degrees about x.
const Quat kEffectRotation = math::Euler(-90.0f, 0.0f, 0.0f);
constexpr float kEffectLift = 0.1f;

}  // namespace

void CharacterState::Describe(Fields<CharacterState>& f) {
    f.add("spawnEffect", &CharacterState::spawnEffect)
        .add("dyingEffect", &CharacterState::dyingEffect)
        .add("bodyNode", &CharacterState::bodyNode)
        .add("heldWeaponNode", &CharacterState::heldWeaponNode)
        .add("mechVisual", &CharacterState::mechVisual)
        .add("mechUpperBodyNode", &CharacterState::mechUpperBodyNode)
        .add("dyingTime", &CharacterState::dyingTime)
        .add("deadTime", &CharacterState::deadTime)
        .add("respawningTime", &CharacterState::respawningTime)
        .add("respawnedTime", &CharacterState::respawnedTime);
}

// One member can own a hero with id 0 and bots with other ids, so both id and owner have to match.
// Each call scans the characters in the scenes until one fits.
CharacterState* CharacterState::GetCharacterWithPlayerAndCharacterId(Machine& machine,
                                                                     const RoomMember& player,
                                                                     int characterId) {
    if (!player) return nullptr;
    for (CharacterState* s : machine.scenes().FindObjectsOfType<CharacterState>()) {
        if (s->characterID != characterId) continue;
        NetworkView* v = s->view();
        if (v && v->owner() == player) return s;
    }
    return nullptr;
}

void CharacterState::Awake() {
    GameObject& o = gameObject();
    // A component may be absent on a given character, so the entry actions test for null before
    // each use.
    characterSkin = o.GetComponent<CharacterSkin>();
    characterMovement = o.GetComponent<CharacterMovement>();
    characterHealth = o.GetComponent<CharacterHealth>();
    characterAnimation = o.GetComponent<CharacterAnimation>();
    characterInventory = o.GetComponent<CharacterInventory>();
    characterAI = o.GetComponent<CharacterAI>();
    characterBeadBasket = o.GetComponent<CharacterBeadBasket>();
    characterScore = o.GetComponent<CharacterScore>();
    characterName = o.GetComponent<CharacterName>();
    characterStat = o.GetComponent<CharacterStat>();
    // The room client binds the view before waking a networked copy, so the id is known to
    // every component from the start, whatever order their creation notifications come in.
    if (NetworkView* v = view())
        characterID = CharacterInstantiationData::CharacterIdOf(v->instantiationData());
}

RoomMember CharacterState::OwnerPlayer() const {
    NetworkView* v = view();
    return v ? v->owner() : RoomMember();
}

bool CharacterState::IsAway() const {
    RoomMember owner = OwnerPlayer();
    return owner && !owner.isActive();
}

CharacterStateType CharacterState::CurrentState() {
    // NONE stands for not known yet. Filling the cache here runs no entry actions, which is why
    // OnNetworkInstantiate calls OnStateChange itself for a remote copy.
    if (currentState == CharacterStateType::NONE)
        currentState = StateExtensions::GetState(OwnerPlayer(), characterID);
    return currentState;
}

void CharacterState::ChangeState(CharacterStateType newState) {
    // CurrentState fills the cache before the comparison. On a new character without an entry it
    // gives RESPAWNED, so the first ALIVE counts as a change and is written.
    if (newState == CharacterStateType::NONE || !isMine() || newState == CurrentState()) return;
    StateExtensions::SetState(OwnerPlayer(), characterID, newState);
    // The writer's own report normally arrives inside the write; when it could not reach this
    // component (not yet among the room's notification targets while it is being created), the
    // entry actions run here instead, so the owner never misses them.
    if (currentState != newState) {
        currentState = newState;
        OnStateChange(newState);
    }
    // With the default delays the way from DYING to ALIVE takes 3.0 + 1.5 + 0.5 + 0.5 = 5.5
    // seconds, plus any time held by the menu or a lost connection. ALIVE and ON_MECH start no
    // timer and last until ChangeState is called again.
    switch (newState) {
        case CharacterStateType::DYING:
            StartRoutine(ChangeStateAfter(CharacterStateType::DEAD, dyingTime));
            break;
        case CharacterStateType::DEAD:
            StartRoutine(ChangeStateAfter(CharacterStateType::RESPAWNING, deadTime));
            break;
        case CharacterStateType::RESPAWNING:
            StartRoutine(ChangeStateAfter(CharacterStateType::RESPAWNED, respawningTime));
            break;
        case CharacterStateType::RESPAWNED:
            StartRoutine(ChangeStateAfter(CharacterStateType::ALIVE, respawnedTime));
            break;
        default:
            break;
    }
}

Routine CharacterState::ChangeStateAfter(CharacterStateType newState, float time) {
    co_await Wait(time);
    // Both holds are tested again after each wait, so a cut-off that begins while the menu is up
    // still delays the change.
    for (;;) {
        if (PauseMenuShowing()) {
            // Polling once a second means the change can trail the menu's closing by up to a
            // second.
            co_await Wait(1.0);
        } else if (RoomService* r = room(); r && r->rejoining()) {
            // Cut off, the write would be lost and the others would never see the state: the
            // dying or respawn finishes once the place is back.
            co_await Wait(kCutOffRecheck);
        } else {
            break;
        }
    }
    ChangeState(newState);
}

bool CharacterState::PauseMenuShowing() const {
    // The layer is always present in a match; it shows only while the menu is up.
    return UIManager::CanvasShowing(machine(), kPauseMenuCanvas);
}

void CharacterState::OnNetworkInstantiate(const InstantiateInfo& info) {
    std::string error;
    characterID = CharacterInstantiationData::From(info.data, &error).characterID;
    if (!error.empty())
        machine().log().Warningf("CharacterState.OnNetworkInstantiate: view {}: {}", info.viewId,
                                 error);
    // The owner starts the life by writing ALIVE. Other machines run the entry actions of the
    // state already in force, so a copy created while the character is DEAD has its renderers
    // hidden at once.
    if (isMine())
        ChangeState(CharacterStateType::ALIVE);
    else
        OnStateChange(CurrentState());
}

void CharacterState::OnPlayerPropertiesUpdate(RoomMember member,
                                              const room::PropertyTable& changed) {
    if (member != OwnerPlayer()) return;
    if (!changed.Contains(CharacterEntry::Key(StateExtensions::stateKey, characterID))) return;
    CharacterStateType reported = StateExtensions::GetState(member, characterID);
    // A repeat of the state already entered (a late echo) runs nothing twice.
    if (reported == currentState) return;
    // Stored before the entry actions so that a CurrentState call made from them gives the new
    // state, and so that ChangeState can tell the report arrived.
    currentState = reported;
    OnStateChange(currentState);
}

void CharacterState::PlayEffect(const std::string& templateName, bool resetRotation) {
    if (templateName.empty()) return;
    Vec3 at = transform().position() + Vec3(0.0f, kEffectLift, 0.0f);
    GameObject* effect = PoolsManager::SpawnTemplate(machine(), templateName, at, kEffectRotation);
    if (!effect) return;
    // As a child the effect belongs to the character. With resetRotation the upright rotation is
    // set again after the parenting; the dying effect skips that step.
    effect->transform().SetParent(&transform(), true);
    if (resetRotation) effect->transform().setRotation(kEffectRotation);
}

// Undoes what ON_MECH did to the body node. It also runs for characters that never entered a mech,
// where it just puts the body at its zero pose under the root.
void CharacterState::LeaveMech() {
    if (mechVisual) mechVisual->SetActive(false);
    if (bodyNode) {
        Transform& body = bodyNode->transform();
        body.SetParent(&transform(), false);
        body.setLocalPosition(vec3::zero);
        body.setLocalRotation(kIdentity);
    }
}

void CharacterState::SetMechModes(bool isOn) {
    if (characterMovement) characterMovement->SetMechMode(isOn);
    if (characterAnimation) characterAnimation->SetMechMode(isOn);
}

void CharacterState::OnStateChange(CharacterStateType newState) {
    bool mine = isMine();
    switch (newState) {
        case CharacterStateType::RESPAWNING:
            if (IsBot()) {
                // A new life draws a new name, but not once the fight is over: the standings
                // every member shows at the end must not change under a name still on its way.
                auto* timer = TimeController::Instance(machine());
                bool fightOver = timer && timer->timerMode == TimerModeType::ENDING;
                if (characterName && !fightOver) {
                    // The return has to come first: it gives back the text in nickname, which
                    // AssignNickname overwrites. In the other order the new name would go back to
                    // the pool and the old one would be lost to it.
                    characterName->ReturnNickname();
                    characterName->AssignNickname();
                }
                // A bot's score restarts with its new life, written by the owner alone; a hero's
                // score is left as it is here.
                if (mine && characterScore) characterScore->SetScore(0);
            }
            if (mine)
                if (auto* spawner = SpawnController::Instance(machine()))
                    spawner->RespawnCharacter(transform());
            break;
        case CharacterStateType::RESPAWNED:
            PlayEffect(spawnEffect, true);
            break;
        case CharacterStateType::ALIVE:
            // ALIVE undoes DYING and DEAD: collider, held weapon and renderers return and the
            // ragdoll ends. It clears the mech setup as well, so entering it from ON_MECH also
            // leaves the mech.
            if (characterHealth) characterHealth->TurnOnShield();
            if (characterMovement) characterMovement->UseCollider(true);
            if (!IsBot() && characterInventory && characterInventory->CheckRotateShield())
                characterInventory->TurnOnRotateShield();
            if (characterAnimation) characterAnimation->SetRagdollMode(false);
            if (heldWeaponNode) heldWeaponNode->SetActive(true);
            if (characterSkin) characterSkin->ShowRenderers();
            LeaveMech();
            SetMechModes(false);
            if (mine && characterMovement) characterMovement->SetPhysicsApplied(true, false);
            break;
        case CharacterStateType::ON_MECH:
            if (mine && characterHealth) characterHealth->TurnOnAdditionalHP();
            if (mechVisual) mechVisual->SetActive(true);
            // Both nodes are needed to seat the body; without them the mech is still shown and
            // mech mode still turned on.
            if (bodyNode && mechUpperBodyNode) {
                Transform& body = bodyNode->transform();
                body.SetParent(mechUpperBodyNode.get(), false);
                body.setLocalPosition(vec3::zero);
                body.setLocalRotation(kIdentity);
            }
            SetMechModes(true);
            break;
        case CharacterStateType::DYING:
            PlayEffect(dyingEffect, false);
            // A character can die in its mech, so the body goes back under the root before the
            // ragdoll is switched on.
            LeaveMech();
            SetMechModes(false);
            if (characterMovement) characterMovement->UseCollider(false);
            if (characterAnimation) characterAnimation->SetRagdollMode(true);
            if (heldWeaponNode) heldWeaponNode->SetActive(false);
            if (mine) {
                if (characterMovement) characterMovement->SetPhysicsApplied(false, true);
                // Vibration is for a hero on its own member's machine and depends on the option; a
                // bot has its navigation stopped instead.
                if (!IsBot()) {
                    auto* options = OptionManager::Instance(machine());
                    if (options && options->IsVibrationOn())
                        VibrationDevice::Of(machine()).Vibrate();
                } else if (characterAI) {
                    characterAI->StopNav();
                }
            }
            break;
        case CharacterStateType::DEAD:
            // Hidden here rather than in DYING, so the ragdoll stays visible through dyingTime, 3
            // seconds by default. ALIVE shows the renderers again.
            if (characterSkin) characterSkin->HideRenderers();
            break;
        case CharacterStateType::NONE:
            break;
    }
}

}  // namespace quillet
