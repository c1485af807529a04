/*
 * Circles an object around a target at a fixed height, by turning a stored offset a little each
 * frame and adding it to the target's current x and z.
 */
#include "game/combat/OrbitAround.h"

#include "engine/Machine.h"

namespace quillet {

Vec3 OrbitAround::Centre() const {
    Vec3 t = target_->position();
    return {t.x, height_, t.z};
}

void OrbitAround::Follow(Transform& target, float height) {
    target_ = &target;
    height_ = height;
    // Centre reads target_ and height_, so both must be set first.
    offset_ = transform().position() - Centre();
}

void OrbitAround::LateUpdate() {
    if (!target_) return;
    Quat turn = math::AngleAxis(degreesPerSecond * machine().clock().deltaTime(), vec3::up);
    offset_ = turn * offset_;
    transform().setPosition(Centre() + offset_);
    transform().setRotation(turn * transform().rotation());
}

}  // namespace quillet
