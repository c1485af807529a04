/*
 * Each frame either copies the target's rotation outright or eases towards the midpoint between
 * the character's rotation and the target's.
 */
#include "game/presentation/CompensateRotation.h"

#include <algorithm>

#include "engine/Machine.h"
#include "game/character/CharacterMovement.h"

namespace quillet {

void CompensateRotation::Describe(Fields<CompensateRotation>& f) {
    f.add("target", &CompensateRotation::target)
        .add("characterMovement", &CompensateRotation::characterMovement)
        .add("rotationSpeed", &CompensateRotation::rotationSpeed)
        .add("immediateApply", &CompensateRotation::immediateApply);
}

void CompensateRotation::Update() {
    Transform* t = target.get();
    if (!t) return;
    if (immediateApply) {
        transform().setRotation(t->rotation());
        return;
    }
    CharacterMovement* movement = characterMovement.get();
    if (!movement) return;
    // With the character at 0 degrees and the target at 90, the goal is 45.
    Quat mid = math::Slerp(movement->transform().rotation(), t->rotation(), 0.5f);
    // Past a whole step the turn is done; interpolating beyond it would overshoot.
    float step = std::clamp(rotationSpeed * machine().clock().deltaTime(), 0.0f, 1.0f);
    // At speed 5 and a frame of 0.02 s the step is 0.1, a tenth of the remaining turn.
    transform().setRotation(math::Slerp(transform().rotation(), mid, step));
}

}  // namespace quillet
