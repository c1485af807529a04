/*
 * Plays one clip at a time through the machine's audio device, keeping its voice number in voice_,
 * where 0 means none.
 */
#include "engine/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Machine.h"

namespace quillet {

void AudioSource::Play() {
    if (!isActiveAndEnabled()) return;
    Stop();
    AudioPlayRequest request;
    request.clip = clip;
    request.group = outputAudioMixerGroup;
    // The finite test is needed because clamp lets NaN through; a muted source still starts its
    // voice, at zero volume.
    request.volume = mute || !std::isfinite(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    request.loop = loop;
    request.position = transform().position();
    voice_ = machine().audio().Play(request);
    ++playCount_;
}

void AudioSource::Stop() {
    if (voice_ == 0) return;
    machine().audio().Stop(voice_);
    voice_ = 0;
}

bool AudioSource::isPlaying() const {
    return voice_ != 0 && machine().audio().IsPlaying(voice_);
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

}  // namespace quillet
