#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

class CharacterMovement;

/// Turns a visual child smoothly after its target, halfway between the hero's facing and the
/// target's, so quick turns do not snap.
class CompensateRotation : public Component {
public:
    Ref<Transform> target;
    Ref<CharacterMovement> characterMovement;
    float rotationSpeed = 5.0f;
    bool immediateApply = false;

    static void Describe(Fields<CompensateRotation>& f);

    void Update() override;
};

}  // namespace quillet
