/*
 * Derives locomotion values from how far the character's transform moved since the last frame, and
 * passes them and the trigger calls to whichever animator animatorToUse points at. SetMechMode
 * switches that reference between the character and the mech, so Update and SetTrigger need not
 * ask whether the character is riding. Rag doll mode hands the model's bodies to physics and turns
 * the character's animator off. The hand targets are just stored here for others to read.
 */
#include "game/character/CharacterAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/Machine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterMovement.h"

namespace quillet {

void CharacterAnimation::Describe(Fields<CharacterAnimation>& f) {
    f.add("mechAnimator", &CharacterAnimation::mechAnimator)
        .add("characterAnimator", &CharacterAnimation::characterAnimator)
        .add("characterTransform", &CharacterAnimation::characterTransform)
        .add("dampTime", &CharacterAnimation::dampTime)
        .add("deadBand", &CharacterAnimation::deadBand)
        .add("ragdollKnockback", &CharacterAnimation::ragdollKnockback);
}

void CharacterAnimation::Awake() {
    if (!characterMovement) characterMovement = GetComponent<CharacterMovement>();
    if (!characterAI) characterAI = GetComponent<CharacterAI>();
    if (!characterAnimator) characterAnimator = GetComponent<Animator>();
    // Comes after the fallback above, so a character with no animator assigned starts on the one
    // found beside it.
    if (!animatorToUse) animatorToUse = characterAnimator;
    previousPosition = transform().position();
}

void CharacterAnimation::Start() {
    // Taken again so that a move between Awake and Start does not show as a burst of speed in the
    // first Update.
    previousPosition = transform().position();
    // A character that died before it started keeps its rag doll.
    if (!ragdollMode) SetRagdollMode(false);
}

void CharacterAnimation::Update() {
    Vec3 position = transform().position();
    Vec3 moved = position - previousPosition;
    // Stored before the early returns, so movement in a skipped frame is dropped instead of
    // inflating the next frame's speed.
    previousPosition = position;
    float dt = machine().clock().deltaTime();
    // A frame of no time has no speed to show.
    if (dt <= 0.0f) return;
    Animator* animator = animatorToUse.get();
    if (!animator) return;

    float fullSpeed = characterMovement ? characterMovement->MoveSpeedMultiplier() : 1.0f;
    // Speed as a share of full speed: 0.05 units in 0.02 s at a full speed of 5 gives 0.05 / (0.02
    // * 5) = 0.5. The check avoids dividing by zero.
    Vec3 u = fullSpeed > 0.0f ? moved / (dt * fullSpeed) : Vec3(0.0f);
    u = transform().InverseTransformDirection(u);
    auto settle = [this](float v) {
        v = std::clamp(v, -1.0f, 1.0f);
        return std::abs(v) <= deadBand ? 0.0f : v;
    };
    float forward = settle(u.z);
    float right = settle(u.x);
    animator->SetFloat("Forward", forward, dampTime, dt);
    animator->SetFloat("Right", right, dampTime, dt);
    // A diagonal run at full speed gives about 0.71 per axis and a Speed of 1. The axes are
    // clamped separately, so faster movement can reach about 1.41.
    animator->SetFloat("Speed", std::sqrt(forward * forward + right * right), dampTime, dt);

    bool onGround = false;
    // An enabled agent moves the character itself, so the AI is asked first; with the agent off,
    // the movement component answers.
    if (characterAI && characterAI->IsNavEnabled())
        onGround = characterAI->IsNavOnGround();
    else if (characterMovement)
        onGround = characterMovement->IsOnGround();
    animator->SetBool("OnGround", onGround);
}

void CharacterAnimation::SetTrigger(const std::string& id) {
    // Counted before the null check, so a trigger counts even when no animator takes it.
    ++triggerCounts_[id];
    if (Animator* a = animatorToUse.get()) a->SetTrigger(id);
}

void CharacterAnimation::ResetTrigger(const std::string& id) {
    if (Animator* a = animatorToUse.get()) a->ResetTrigger(id);
}

int CharacterAnimation::TriggerCount(const std::string& id) const {
    auto it = triggerCounts_.find(id);
    return it == triggerCounts_.end() ? 0 : it->second;
}

void CharacterAnimation::SetMechMode(bool isOn) {
    mechMode = isOn;
    Animator* character = characterAnimator.get();
    if (isOn) {
        if (character) {
            // Counted by hand, because this trigger goes straight to the character's animator and
            // bypasses SetTrigger.
            ++triggerCounts_["Swap_Ranged"];
            character->SetTrigger("Swap_Ranged");
            character->ResetTrigger("Fire");
            character->ResetTrigger("Hit");
            // The rider sits still.
            character->SetFloat("Forward", 0.0f);
            character->SetFloat("Right", 0.0f);
            character->SetFloat("Speed", 0.0f);
            character->SetBool("OnGround", true);
        }
        if (Animator* mech = mechAnimator.get()) mech->setEnabled(true);
        // From here Update feeds the mech's animator, so the character's keeps the resting values
        // set above.
        animatorToUse = mechAnimator;
    } else {
        if (character) {
            character->ResetTrigger("Fire");
            character->ResetTrigger("Hit");
        }
        if (Animator* mech = mechAnimator.get()) mech->setEnabled(false);
        animatorToUse = characterAnimator;
    }
}

void CharacterAnimation::SetRagdollMode(bool isOn) {
    ragdollMode = isOn;
    if (Transform* model = characterTransform.get()) {
        GameObject& root = model->gameObject();
        Vec3 knockback = -ragdollKnockback * transform().forward();
        // The character's own body and capsule move it; they are never part of the rag doll.
        GameObject* self = &gameObject();
        for (Rigidbody* body : root.GetComponentsInChildren<Rigidbody>(true)) {
            if (&body->gameObject() == self) continue;
            // Must precede the push, since a kinematic body does not respond to forces.
            body->setKinematic(!isOn);
            if (isOn) body->AddForce(knockback, ForceMode::VelocityChange);
        }
        for (Collider* c : root.GetComponentsInChildren<Collider>(true))
            if (&c->gameObject() != self) c->setEnabled(isOn);
    }
    // A running animator would keep posing the bones against the physics.
    if (Animator* character = characterAnimator.get()) character->setEnabled(!isOn);
}

void CharacterAnimation::SetHandIKTarget(bool isIKWeapon, GameObject* rightGrip,
                                         GameObject* leftGrip) {
    if (!isIKWeapon) {
        isIKActive = false;
        return;
    }
    ikRightHandTarget = rightGrip;
    ikLeftHandTarget = leftGrip;
    isIKActive = true;
}

}  // namespace quillet
