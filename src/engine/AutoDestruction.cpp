#include "engine/AutoDestruction.h"

#include "engine/Machine.h"

namespace quillet {

void AutoDestruction::Update() {
    if (lifePassed < life) lifePassed += machine().clock().deltaTime();
    // The frame on which the life is reached is its last (within float rounding of the sum).
    if (lifePassed >= life - 1e-6f) machine().Destroy(gameObject());
}

}  // namespace quillet
