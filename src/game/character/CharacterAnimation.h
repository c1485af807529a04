#pragma once

#include <map>
#include <string>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/animation/Animator.h"

namespace quillet {

class CharacterAI;
class CharacterMovement;

/// Feeds the character's animators on every machine: locomotion blend values from how fast the
/// character actually moves (so copies moved by replication animate too), triggers for shots,
/// hits and swaps, the mech's own animator while riding, the rag doll for dying, and the hand
/// targets of two-handed weapons (applied by IKSettings).
class CharacterAnimation : public Component {
public:
    Ref<Animator> mechAnimator;
    Ref<Animator> characterAnimator;
    /// Root of the visible model; its rigid bodies and colliders are the rag doll.
    Ref<Transform> characterTransform;
    /// The animator driven now: the character's, or the mech's while riding.
    Ref<Animator> animatorToUse;
    Vec3 previousPosition{0.0f};
    Ref<GameObject> ikRightHandTarget;
    Ref<GameObject> ikLeftHandTarget;
    bool isIKActive = false;
    Ref<CharacterMovement> characterMovement;
    Ref<CharacterAI> characterAI;
    /// Smoothing of the locomotion values, seconds.
    float dampTime = 0.1f;
    /// Locomotion values this close to 0 are 0 (drift of replication).
    float deadBand = 0.01f;
    /// The rag doll's bones leave backwards at this speed.
    float ragdollKnockback = 7.5f;
    /// The modes last asked for.
    bool mechMode = false;
    bool ragdollMode = false;

    static void Describe(Fields<CharacterAnimation>& f);

    GameObject* IKRightHandTarget() const { return ikRightHandTarget.get(); }
    GameObject* IKLefttHandTarget() const { return ikLeftHandTarget.get(); }
    bool IsIKActive() const { return isIKActive; }

    /// On the animator in use.
    void SetTrigger(const std::string& id);
    void ResetTrigger(const std::string& id);
    /// How often a trigger was set since creation (whichever animator took it).
    int TriggerCount(const std::string& id) const;
    void SetMechMode(bool isOn);
    void SetRagdollMode(bool isOn);
    /// The current weapon changed: an IK weapon puts both hands on its grips; any other weapon
    /// releases them (the targets are kept).
    void SetHandIKTarget(bool isIKWeapon, GameObject* rightGrip, GameObject* leftGrip);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    std::map<std::string, int> triggerCounts_;
};

}  // namespace quillet
