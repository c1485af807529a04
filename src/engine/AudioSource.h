#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// A sound source on an object: a clip by name, played once or looped, into a mixer group.
/// The machine's audio device does the sounding; headless machines record what played.
class AudioSource : public Component {
public:
    std::string clip;
    bool loop = false;
    bool playOnAwake = false;
    float volume = 1.0f;
    bool mute = false;
    /// The mixer group it plays into ("BGM", "Effect"...), empty for none.
    std::string outputAudioMixerGroup;

    static void Describe(Fields<AudioSource>& f) {
        f.add("clip", &AudioSource::clip)
            .add("loop", &AudioSource::loop)
            .add("playOnAwake", &AudioSource::playOnAwake)
            .add("volume", &AudioSource::volume)
            .add("mute", &AudioSource::mute)
            .add("outputAudioMixerGroup", &AudioSource::outputAudioMixerGroup);
    }

    /// Starts the clip from its beginning (restarting it if it plays). Nothing plays while the
    /// object is inactive or the source disabled.
    void Play();
    void Stop();
    /// True from Play until Stop, until the clip ends (unless looping) or the source is disabled.
    bool isPlaying() const;
    int playCount() const { return playCount_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    uint64_t voice_ = 0;
    int playCount_ = 0;
};

}  // namespace quillet
