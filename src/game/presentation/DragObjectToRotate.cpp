/*
 * Converts sideways pointer speed into a turn of the target.
 */
#include "game/presentation/DragObjectToRotate.h"

#include <cmath>

#include "engine/Machine.h"

namespace quillet {

void DragObjectToRotate::OnDrag(Vec2 deltaPixels) {
    Transform* target = targetTransform.get();
    if (!target) return;
    float dt = machine().clock().deltaTime();
    if (!(dt > 0.0f)) return;
    float degrees = deltaPixels.x / dt * kDegreesPerPixelRate;
    if (!std::isfinite(degrees)) return;
    // Multiplied on the left, the turn is about the world's axis, however the target is tilted.
    target->setRotation(math::AngleAxis(degrees, vec3::up) * target->rotation());
}

}  // namespace quillet
