#pragma once

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// A particle effect on an object. Drawn by the windowed client; headless it only keeps its
/// state: playing from Play until Stop, or, unless looping, for `duration` seconds of game time.
class ParticleSystem : public Component {
public:
    bool playOnAwake = true;
    bool loop = false;
    float duration = 1.0f;

    // How it looks, for the windowed client only: particles leave a ball of `shapeRadius` around
    // the object in random directions at `startSpeed`, `rateOverTime` per second while playing
    // plus `burstCount` at once on Play, and live `startLifetime` seconds under
    // `gravityModifier` times gravity.
    Color startColor = Color::White();
    float startSize = 0.3f;
    float startSpeed = 3.0f;
    float startLifetime = 0.6f;
    float rateOverTime = 10.0f;
    int burstCount = 0;
    float shapeRadius = 0.2f;
    float gravityModifier = 0.0f;

    static void Describe(Fields<ParticleSystem>& f) {
        f.add("playOnAwake", &ParticleSystem::playOnAwake)
            .add("loop", &ParticleSystem::loop)
            .add("duration", &ParticleSystem::duration)
            .add("startColor", &ParticleSystem::startColor)
            .add("startSize", &ParticleSystem::startSize)
            .add("startSpeed", &ParticleSystem::startSpeed)
            .add("startLifetime", &ParticleSystem::startLifetime)
            .add("rateOverTime", &ParticleSystem::rateOverTime)
            .add("burstCount", &ParticleSystem::burstCount)
            .add("shapeRadius", &ParticleSystem::shapeRadius)
            .add("gravityModifier", &ParticleSystem::gravityModifier);
    }

    /// Starts from the beginning.
    void Play() {
        playing_ = true;
        elapsed_ = 0.0f;
        ++playCount_;
    }
    void Stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    bool isStopped() const { return !playing_; }
    int playCount() const { return playCount_; }
    /// Seconds since the last Play.
    float time() const { return elapsed_; }

    void OnEnable() override {
        if (playOnAwake) Play();
    }
    void OnDisable() override { playing_ = false; }
    void Update() override;

private:
    bool playing_ = false;
    float elapsed_ = 0.0f;
    int playCount_ = 0;
};

}  // namespace quillet
