/*
 * Starts music tracks and carries the player's sound options to the mixer, along two separate
 * paths. The PlayBGM methods go through PlayOnly, which stops the sources below the manager before
 * it starts one. Update compares the options with those of the last frame and sets a mixer volume
 * only when one has changed.
 */
#include "game/presentation/SoundManager.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "game/flow/OptionManager.h"

namespace quillet {

SoundManager* SoundManager::Instance(Machine& machine) {
    return machine.Instance<SoundManager>();
}

void SoundManager::PlayBGMforMain() {
    PlayOnly(bgmMain.get());
}

void SoundManager::PlayBGMfor30() {
    PlayOnly(bgm30.get());
}

void SoundManager::PlayBGMforMaps(int id) {
    // The range test must come before the indexing; an empty slot in the list counts as no music
    // too.
    if (id < 0 || id >= static_cast<int>(bgmForMaps.size()) || !bgmForMaps[id]) {
        machine().log().Warningf("SoundManager.PlayBGMforMaps: no music {} of {}", id,
                                 bgmForMaps.size());
        StopBGM();
        return;
    }
    PlayOnly(bgmForMaps[id].get());
}

void SoundManager::StopBGM() {
    for (AudioSource* source : gameObject().GetComponentsInChildren<AudioSource>(true))
        source->Stop();
}

void SoundManager::PlayOnly(AudioSource* source) {
    StopBGM();
    auto* options = OptionManager::Instance(machine());
    // Everything is already stopped here, so a null source or music switched off leaves silence.
    // Without an OptionManager the music plays.
    if (source && (!options || options->IsBGMOn())) source->Play();
}

float SoundManager::VolumeToDecibels(float volume) {
    // NaN and infinity become 0, hence silence; clamp alone would let NaN through to the mixer.
    // The scale is linear in decibels: 0.5 gives -40.
    float v = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    return -80.0f + 80.0f * v;
}

void SoundManager::SetBGMVolume(float volume) {
    machine().mixer().SetFloat(kBgmVolume, VolumeToDecibels(volume));
}

void SoundManager::SetEffectVolume(float volume) {
    machine().mixer().SetFloat(kEffectVolume, VolumeToDecibels(volume));
}

void SoundManager::Update() {
    auto* options = OptionManager::Instance(machine());
    // The previous values stay untouched while there are no options, so a difference is still
    // noticed once they appear.
    if (!options) return;
    bool bgm = options->IsBGMOn();
    bool sound = options->IsSoundOn();
    if (bgm != previousBGM) SetBGMVolume(bgm ? 1.0f : 0.0f);
    if (sound != previousSound) SetEffectVolume(sound ? 1.0f : 0.0f);
    previousBGM = bgm;
    previousSound = sound;
}

}  // namespace quillet
