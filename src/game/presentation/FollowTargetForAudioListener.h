#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// Keeps the audio listener on its target (the local hero), without smoothing.
class FollowTargetForAudioListener : public Component {
public:
    Ref<GameObject> target;
    Vec3 offset{0.0f, 0.0f, 0.0f};

    static void Describe(Fields<FollowTargetForAudioListener>& f) {
        f.add("target", &FollowTargetForAudioListener::target)
            .add("offset", &FollowTargetForAudioListener::offset);
    }

    void LateUpdate() override;
};

}  // namespace quillet
