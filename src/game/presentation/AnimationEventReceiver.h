#pragma once

#include "engine/Component.h"

namespace quillet {

/// Receiver of the events embedded in the character's animation clips. They exist so that the
/// clips' events have somewhere to go; footsteps and shot timing are driven elsewhere.
class AnimationEventReceiver : public Component {
public:
    void FootR() {}
    void FootL() {}
    void Shoot() {}
    void Hit() {}
};

}  // namespace quillet
