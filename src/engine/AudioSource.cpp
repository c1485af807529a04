#include "engine/AudioSource.h"

namespace quillet {

void AudioSource::Play() {
    playing_ = true;
    ++playCount_;
}

void AudioSource::Stop() {
    playing_ = false;
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    playing_ = false;
}

}  // namespace quillet
