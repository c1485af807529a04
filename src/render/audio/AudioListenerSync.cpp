/*
 * Hands the position of the followed object to the SDL device each time it is called, or clears it
 * when there is none so that no old position lingers; other devices are left alone.
 */
#include "render/audio/AudioListenerSync.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "game/presentation/FollowTargetForAudioListener.h"
#include "render/audio/SdlAudioDevice.h"

namespace quillet::render {

void AudioListenerSync::Apply(Machine& machine) {
    auto* device = dynamic_cast<SdlAudioDevice*>(&machine.audio());
    if (!device) return;
    auto* listener = machine.Instance<FollowTargetForAudioListener>();
    device->SetListenerPosition(listener ? std::optional<Vec3>(listener->transform().position())
                                         : std::nullopt);
}

}  // namespace quillet::render
