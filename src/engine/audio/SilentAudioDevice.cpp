/*
 * Simulates playback on a clock of its own, with one record for each sound started. Play appends a
 * record, Update moves the clock and ends clips that have run their length, and Stop ends them
 * early; an endedAt below zero is what marks a sound as playing. Records stay in voice order,
 * which the binary search behind Stop and IsPlaying depends on.
 */
#include "engine/audio/SilentAudioDevice.h"

#include <algorithm>

#include "engine/audio/AudioMixer.h"

namespace quillet {

namespace {
// A record of everything played is for tests and short runs; a long headless run keeps the
// last ones only.
constexpr size_t kMaxRecords = 4096;
}  // namespace

uint64_t SilentAudioDevice::Play(const AudioPlayRequest& request) {
    if (played_.size() >= kMaxRecords) {
        // Gives up the earliest started record that has ended, or the oldest of all if everything
        // still plays. A voice dropped this way is unknown afterwards, so IsPlaying answers false
        // for it.
        auto ended = std::find_if(played_.begin(), played_.end(),
                                  [](const Played& p) { return p.endedAt >= 0; });
        played_.erase(ended != played_.end() ? ended : played_.begin());
    }
    played_.push_back({nextVoice_, request, time_});
    return nextVoice_++;
}

void SilentAudioDevice::Stop(uint64_t voice) {
    // A second Stop, or one after the natural end, keeps the first end time.
    if (Played* p = Find(voice); p && p->endedAt < 0) p->endedAt = time_;
}

bool SilentAudioDevice::IsPlaying(uint64_t voice) const {
    const Played* p = Find(voice);
    return p && p->endedAt < 0;
}

void SilentAudioDevice::Update(double dt, const AudioMixer& mixer) {
    // The clock never runs backwards; with dt of 0 the gains and ends below are still brought up
    // to date.
    if (dt > 0) time_ += dt;
    for (auto& p : played_) {
        if (p.endedAt >= 0) continue;
        p.gainDb = mixer.GroupVolumeDb(p.request.group);
        // Looping sounds get their gain but no natural end.
        if (p.request.loop) continue;
        auto it = lengths_.find(p.request.clip);
        double length = it == lengths_.end() ? 0.0 : it->second;
        // Records when the clip ran out, not when it was noticed: 0.4 seconds started at 1.0 and
        // updated at 1.5 ends at 1.4. The max keeps a negative length from ending before the
        // start.
        if (time_ >= p.startedAt + length) p.endedAt = std::max(p.startedAt + length, p.startedAt);
    }
}

// Counts the records still held, ended ones included.
int SilentAudioDevice::PlayCount(const std::string& clip) const {
    return static_cast<int>(std::count_if(played_.begin(), played_.end(),
                                          [&](const Played& p) { return p.request.clip == clip; }));
}

std::vector<uint64_t> SilentAudioDevice::playing() const {
    std::vector<uint64_t> out;
    for (auto& p : played_)
        if (p.endedAt < 0) out.push_back(p.voice);
    return out;
}

namespace {
// Voices are handed out in order, so the records are sorted by voice.
template <typename Records>
auto FindVoice(Records& played, uint64_t voice) -> decltype(&played.front()) {
    auto it = std::lower_bound(played.begin(), played.end(), voice,
                               [](const auto& p, uint64_t v) { return p.voice < v; });
    return it != played.end() && it->voice == voice ? &*it : nullptr;
}
}  // namespace

SilentAudioDevice::Played* SilentAudioDevice::Find(uint64_t voice) {
    return FindVoice(played_, voice);
}

const SilentAudioDevice::Played* SilentAudioDevice::Find(uint64_t voice) const {
    return FindVoice(played_, voice);
}

}  // namespace quillet
