#pragma once

#include <vector>

#include "engine/AudioSource.h"
#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

class Machine;

/// Plays the background music and applies the player's music and effect options to the mixer.
/// Lives on the persistent managers object; its music sources sit below it.
class SoundManager : public Component {
public:
    static constexpr const char* kBgmVolume = "volume_bgm";
    static constexpr const char* kEffectVolume = "volume_effect";

    Ref<AudioSource> bgmMain;                  // lobby music
    Ref<AudioSource> bgm30;                    // the last 30 seconds of a fight
    std::vector<Ref<AudioSource>> bgmForMaps;  // by map music id
    // The options as seen last frame; starting on, so an option that is off applies at once.
    bool previousBGM = true;
    bool previousSound = true;

    static void Describe(Fields<SoundManager>& f) {
        f.add("bgmMain", &SoundManager::bgmMain)
            .add("bgm30", &SoundManager::bgm30)
            .add("bgmForMaps", &SoundManager::bgmForMaps)
            .add("previousBGM", &SoundManager::previousBGM)
            .add("previousSound", &SoundManager::previousSound);
    }

    static SoundManager* Instance(Machine& machine);

    void PlayBGMforMain();
    void PlayBGMfor30();
    /// A map's music by id; an id without music stops the music and plays nothing.
    void PlayBGMforMaps(int id);
    /// Stops every sound source below the manager.
    void StopBGM();
    /// Volume 0 (silent, -80 dB) to 1 (full, 0 dB).
    void SetBGMVolume(float volume);
    void SetEffectVolume(float volume);
    static float VolumeToDecibels(float volume);

    void Update() override;

private:
    void PlayOnly(AudioSource* source);
};

}  // namespace quillet
