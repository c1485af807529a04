#pragma once

#include <cstdint>
#include <string>

#include "engine/Math.h"

namespace quillet {

class AudioMixer;

/// What a source asks the device to sound.
struct AudioPlayRequest {
    std::string clip;
    std::string group;  // mixer group, empty for none
    float volume = 1.0f;
    bool loop = false;
    Vec3 position{0.0f};
};

/// Where a machine's sounds go: a real output in the windowed client, a silent recorder in
/// headless runs and tests.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    /// Starts a sound; the answer names it (never 0).
    virtual uint64_t Play(const AudioPlayRequest& request) = 0;
    virtual void Stop(uint64_t voice) = 0;
    /// True until the sound is stopped or, unless looping, has played to its end.
    virtual bool IsPlaying(uint64_t voice) const = 0;
    /// Advances by dt seconds of real time, with the mixer's current volumes.
    virtual void Update(double dt, const AudioMixer& mixer) = 0;
};

}  // namespace quillet
