#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/audio/AudioDevice.h"
#include "render/audio/ClipLibrary.h"

namespace quillet {
class AudioMixer;
}

namespace quillet::render {

/// The software mixer behind the audio output: voices of the library's clips, each with its
/// source volume, its mixer group's volume and, for the groups the library names, a fade and pan
/// by distance from the listener. The game thread plays, stops and updates; the output's thread
/// renders. A voice starts sounding at the next Update, with its gains already known, so a sound
/// started and stopped within one frame is never heard.
class VoiceMixer {
public:
    static constexpr size_t kMaxVoices = 64;

    explicit VoiceMixer(ClipLibrary library) : library_(std::move(library)) {}

    /// Never 0; an unknown clip gets an id that is never playing.
    uint64_t Play(const AudioPlayRequest& request);
    void Stop(uint64_t voice);
    bool IsPlaying(uint64_t voice) const;
    /// Takes the mixer's volumes and the listener's place (none: no distance fade).
    void Update(const AudioMixer& mixer, std::optional<Vec3> listener);
    /// Mixes the next frames into interleaved stereo, overwriting `out` (2 × frames values).
    void Render(float* out, int frames);
    void RenderS16(int16_t* out, int frames);
    size_t voiceCount() const;

private:
    struct Voice {
        uint64_t id = 0;
        ClipLibrary::Samples samples;
        AudioPlayRequest request;
        size_t at = 0;
        bool started = false;
        bool stopping = false;
        float gain = 0.0f;  // smoothed towards target per sample, so changes never click
        float target = 0.0f;
        float left = 1.0f;
        float right = 1.0f;
    };

    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::vector<float> scratch_;
    uint64_t next_ = 1;
    ClipLibrary library_;
};

}  // namespace quillet::render
