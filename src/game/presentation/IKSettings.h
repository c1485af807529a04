#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/animation/Animator.h"

namespace quillet {

class CharacterAnimation;

/// Puts the hands on the current weapon's grips in the animator's inverse-kinematics pass.
class IKSettings : public Component {
public:
    Ref<CharacterAnimation> characterAnimation;
    Ref<Animator> animator;

    static void Describe(Fields<IKSettings>& f);

    void Awake() override;
    void OnAnimatorIK(int layerIndex) override;
};

}  // namespace quillet
