#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// A particle effect on an object. Drawn by the windowed client; headless it only keeps its state.
class ParticleSystem : public Component {
public:
    bool playOnAwake = true;
    bool loop = false;
    float duration = 1.0f;

    static void Describe(Fields<ParticleSystem>& f) {
        f.add("playOnAwake", &ParticleSystem::playOnAwake)
            .add("loop", &ParticleSystem::loop)
            .add("duration", &ParticleSystem::duration);
    }

    void Play() {
        playing_ = true;
        ++playCount_;
    }
    void Stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    int playCount() const { return playCount_; }

    void OnEnable() override {
        if (playOnAwake) Play();
    }
    void OnDisable() override { playing_ = false; }

private:
    bool playing_ = false;
    int playCount_ = 0;
};

}  // namespace quillet
