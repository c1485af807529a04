#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"

namespace quillet {

/// An audio device that sounds nothing and remembers what played, for headless machines and
/// tests. A clip lasts its length from the table it is given (content/audio/clips.json: {"Shot":
/// 0.4, ...}); a clip of unknown length counts as playing until the next Update.
class SilentAudioDevice final : public AudioDevice {
public:
    struct Played {
        uint64_t voice;
        AudioPlayRequest request;
        double startedAt;     // the device's clock (the sum of Update's dt)
        double endedAt = -1;  // -1 while playing
        float gainDb = 0.0f;  // the group's volume at the last update while playing
    };

    explicit SilentAudioDevice(std::map<std::string, double> clipLengths = {})
        : lengths_(std::move(clipLengths)) {}

    uint64_t Play(const AudioPlayRequest& request) override;
    void Stop(uint64_t voice) override;
    bool IsPlaying(uint64_t voice) const override;
    void Update(double dt, const AudioMixer& mixer) override;

    const std::vector<Played>& played() const { return played_; }
    /// How many times a clip was started.
    int PlayCount(const std::string& clip) const;
    /// The voices playing now.
    std::vector<uint64_t> playing() const;
    double time() const { return time_; }

private:
    Played* Find(uint64_t voice);
    const Played* Find(uint64_t voice) const;

    std::map<std::string, double> lengths_;
    std::vector<Played> played_;
    uint64_t nextVoice_ = 1;
    double time_ = 0.0;
};

}  // namespace quillet
