/*
 * Places the listener at the target plus the offset, leaving its rotation alone.
 */
#include "game/presentation/FollowTargetForAudioListener.h"

#include "engine/GameObject.h"

namespace quillet {

void FollowTargetForAudioListener::LateUpdate() {
    if (!target) return;
    transform().setPosition(target->transform().position() + offset);
}

}  // namespace quillet
