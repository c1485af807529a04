#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// A sound source on an object: a clip by name, played once or looped.
/// The machine's audio device does the sounding; headless machines record what played.
class AudioSource : public Component {
public:
    std::string clip;
    bool loop = false;
    bool playOnAwake = false;
    float volume = 1.0f;

    static void Describe(Fields<AudioSource>& f) {
        f.add("clip", &AudioSource::clip)
            .add("loop", &AudioSource::loop)
            .add("playOnAwake", &AudioSource::playOnAwake)
            .add("volume", &AudioSource::volume);
    }

    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    int playCount() const { return playCount_; }

    void OnEnable() override;
    void OnDisable() override;

private:
    bool playing_ = false;
    int playCount_ = 0;
};

}  // namespace quillet
