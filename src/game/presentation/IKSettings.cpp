/*
 * Finds the animator and the character's animation in Awake unless they are already set, then on
 * each inverse-kinematics pass either sends the hands to their targets or releases them.
 */
#include "game/presentation/IKSettings.h"

#include "game/character/CharacterAnimation.h"

namespace quillet {

void IKSettings::Describe(Fields<IKSettings>& f) {
    f.add("characterAnimation", &IKSettings::characterAnimation)
        .add("animator", &IKSettings::animator);
}

void IKSettings::Awake() {
    if (!animator) animator = GetComponent<Animator>();
    if (!characterAnimation)
        characterAnimation = gameObject().GetComponentInParent<CharacterAnimation>();
}

void IKSettings::OnAnimatorIK(int /*layerIndex*/) {
    Animator* a = animator.get();
    CharacterAnimation* c = characterAnimation.get();
    if (!a) return;
    // Without a target both weights become 0, so the goal has no pull on the hand.
    auto place = [a](AvatarIKGoal goal, GameObject* target) {
        float weight = target ? 1.0f : 0.0f;
        a->SetIKPositionWeight(goal, weight);
        a->SetIKRotationWeight(goal, weight);
        if (!target) return;
        a->SetIKPosition(goal, target->transform().position());
        a->SetIKRotation(goal, target->transform().rotation());
    };
    if (!c || !c->IsIKActive()) {
        place(AvatarIKGoal::RightHand, nullptr);
        place(AvatarIKGoal::LeftHand, nullptr);
        return;
    }
    // The hands are independent: a missing target on one side releases that hand and leaves the
    // other on its grip.
    place(AvatarIKGoal::RightHand, c->IKRightHandTarget());
    place(AvatarIKGoal::LeftHand, c->IKLefttHandTarget());
}

}  // namespace quillet
