/*
 * Keeps a list of playing voices and mixes them into stereo. Play appends a voice, Update works
 * out the gain and pan it should have, and Render glides the gain there sample by sample, advances
 * the read position and drops finished voices. One mutex guards the list, so a render block sees
 * no half-made change. A voice is skipped by Render until an Update has set its gains.
 */
#include "render/audio/VoiceMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioMixer.h"

namespace quillet::render {

namespace {
// About 5 ms to follow a volume change at 48 kHz.
constexpr float kSmoothing = 1.0f / 240.0f;
// Pan of a sound this many metres to the side of the listener is at its widest.
constexpr float kPanWidth = 20.0f;
// With the width above, the clamp is reached 12 m to the side (12 / 20 = 0.6).
constexpr float kMaxPan = 0.6f;
constexpr float kKnee = 0.8f;
}  // namespace

uint64_t VoiceMixer::Play(const AudioPlayRequest& request) {
    std::lock_guard lock(mutex_);
    uint64_t id = next_++;
    auto samples = library_.Find(request.clip);
    if (!samples || samples->empty()) return id;
    if (voices_.size() >= kMaxVoices) {
        // The oldest effect makes way; music keeps playing.
        auto oldest = std::find_if(voices_.begin(), voices_.end(),
                                   [](const Voice& v) { return !v.request.loop; });
        // New voices go to the back, so the first match is the oldest. If all of them loop, the
        // oldest loop goes.
        voices_.erase(oldest != voices_.end() ? oldest : voices_.begin());
    }
    Voice v;
    v.id = id;
    v.samples = std::move(samples);
    v.request = request;
    voices_.push_back(std::move(v));
    return id;
}

void VoiceMixer::Stop(uint64_t voice) {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(voices_.begin(), voices_.end(), [&](const Voice& v) { return v.id == voice; });
    if (it == voices_.end()) return;
    if (!it->started) {
        voices_.erase(it);
        return;
    }
    it->stopping = true;  // fades out within a few milliseconds, then goes
    it->target = 0.0f;
}

bool VoiceMixer::IsPlaying(uint64_t voice) const {
    std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(),
                       [&](const Voice& v) { return v.id == voice && !v.stopping; });
}

size_t VoiceMixer::voiceCount() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void VoiceMixer::Update(const AudioMixer& mixer, std::optional<Vec3> listener) {
    std::lock_guard lock(mutex_);
    const DistanceRule& rule = library_.distance();
    for (Voice& v : voices_) {
        // A new target here would undo the fade that Stop began.
        if (v.stopping) continue;
        float gain = v.request.volume * mixer.GroupGain(v.request.group);
        float pan = 0.0f;
        if (listener) {
            Vec3 offset = v.request.position - *listener;
            gain *= rule.Gain(v.request.group, glm::length(offset));
            // A group still at full gain at the silent distance has no fade, so it stays centred
            // too.
            if (rule.Gain(v.request.group, rule.silentBeyond) < 1.0f)
                pan = std::clamp(offset.x / kPanWidth, -kMaxPan, kMaxPan);
        }
        v.target = std::isfinite(gain) ? std::max(gain, 0.0f) : 0.0f;
        // Panning lowers the far side and never boosts the near one: 6 m to the right gives pan
        // 0.3, so left 0.7 and right 1.
        v.left = std::min(1.0f, 1.0f - pan);
        v.right = std::min(1.0f, 1.0f + pan);
        if (!v.started) {
            v.started = true;
            v.gain = v.target;
        }
    }
}

void VoiceMixer::Render(float* out, int frames) {
    if (frames <= 0) return;
    std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (!v.started) continue;
        const std::vector<float>& s = *v.samples;
        for (int i = 0; i < frames; ++i) {
            // Checked before reading, so a loop that ended exactly on the last block wraps here;
            // Play refuses empty clips, so index 0 exists.
            if (v.at >= s.size()) {
                if (!v.request.loop) break;
                v.at = 0;
            }
            v.gain += (v.target - v.gain) * kSmoothing;
            float x = s[v.at++] * v.gain;
            out[2 * i] += x * v.left;
            out[2 * i + 1] += x * v.right;
        }
    }
    // A stopped voice at gain 1 needs about 2200 frames to fall below 1e-4.
    std::erase_if(voices_, [](const Voice& v) {
        return v.started &&
               ((!v.request.loop && v.at >= v.samples->size()) || (v.stopping && v.gain < 1e-4f));
    });
    // Many shots at once would clip: above the knee the level bends smoothly towards full scale.
    for (int i = 0; i < 2 * frames; ++i) {
        // A sum of 1.2 becomes 0.8 + 0.2 * tanh(2), about 0.993.
        float x = out[i];
        float a = std::abs(x);
        if (a > kKnee)
            out[i] =
                std::copysign(kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee)), x);
    }
}

void VoiceMixer::RenderS16(int16_t* out, int frames) {
    if (frames <= 0) return;
    scratch_.resize(2 * static_cast<size_t>(frames));
    Render(scratch_.data(), frames);
    // The bend in Render keeps samples within -1 to 1, so the product fits 16 bits.
    for (size_t i = 0; i < scratch_.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(scratch_[i] * 32767.0f));
}

}  // namespace quillet::render
