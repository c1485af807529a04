/*
 * Casts a ray forward each frame and writes the resulting length into the local z scale.
 */
#include "game/presentation/AdjustLengthOfLine.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/physics/PhysicsWorld.h"

namespace quillet {

void AdjustLengthOfLine::Update() {
    Vec3 origin = transform().position();
    float length = maxLength;
    // With the defaults, a hit at 10 gives 9, and one at 0.5 gives 0.1.
    if (auto hit =
            machine().physics().Raycast(origin, transform().forward(), maxLength, layerMask.value))
        length = std::max(math::Distance(origin, hit->point) - gap, minLength);
    transform().setLocalScale({1.0f, 1.0f, length});
}

}  // namespace quillet
