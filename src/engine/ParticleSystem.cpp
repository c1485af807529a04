/*
 * Counts game time for a playing effect and ends a non-looping one at its duration.
 */
#include "engine/ParticleSystem.h"

#include "engine/Machine.h"

namespace quillet {

void ParticleSystem::Update() {
    if (!playing_) return;
    elapsed_ += machine().clock().deltaTime();
    if (!loop && elapsed_ >= duration) playing_ = false;
}

}  // namespace quillet
