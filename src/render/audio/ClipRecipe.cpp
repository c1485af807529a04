/*
 * Reads a sound recipe from JSON and computes its samples one by one. Parsing checks the type and
 * range of the values it reads, and synthesis relies on those limits when it divides by the pitch,
 * the duration and the decay. Each sample passes through oscillator, noise, low-pass, drive and
 * envelope in that order, with the oscillator phase, filter value and noise state carried from one
 * sample to the next.
 */
#include "render/audio/ClipRecipe.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet::render {

namespace {

constexpr float kMaxDuration = 60.0f;

// A missing key succeeds and leaves out at its default; a value outside lo to hi fails with the
// key's name in error. The range is tested as double, before narrowing to float.
bool ReadFloat(const nlohmann::json& j, const char* key, float lo, float hi, float& out,
               std::string& error) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_number() || !(it->get<double>() >= lo && it->get<double>() <= hi)) {
        error = std::string(key) + ": expected a number from " + std::to_string(lo) + " to " +
                std::to_string(hi);
        return false;
    }
    out = it->get<float>();
    return true;
}

// A small, fixed noise source: the same recipe always gives the same samples.
struct Noise {
    uint32_t state;
    float Next() {
        // These xorshift steps keep a non-zero state non-zero, but zero would stay zero for good,
        // so the seed must not be 0. Dividing by 2^31 and subtracting 1 maps the state to -1..1.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

// Phase counts cycles, not radians, and only its fraction matters. The triangle climbs from -1 at
// 0 to 1 at 0.5 and falls back, so 0.25 and 0.75 both give 0.
float Oscillate(ClipRecipe::Wave wave, double phase) {
    double p = phase - std::floor(phase);
    switch (wave) {
        case ClipRecipe::Wave::Sine:
            return static_cast<float>(std::sin(2.0 * std::numbers::pi * p));
        case ClipRecipe::Wave::Square:
            return p < 0.5 ? 1.0f : -1.0f;
        case ClipRecipe::Wave::Saw:
            return static_cast<float>(2.0 * p - 1.0);
        case ClipRecipe::Wave::Triangle:
            return static_cast<float>(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
        case ClipRecipe::Wave::None:
            return 0.0f;
    }
    return 0.0f;
}

}  // namespace

// Fills a local recipe and moves it to out only on success, so a failure leaves out untouched.
// Unknown keys are ignored, so a misspelt key silently keeps its default.
bool ClipRecipe::Parse(const nlohmann::json& j, ClipRecipe& out, std::string& error) {
    if (!j.is_object()) {
        error = "expected an object";
        return false;
    }
    ClipRecipe r;
    if (auto w = j.find("wave"); w != j.end()) {
        static const std::pair<const char*, Wave> kWaves[] = {{"sine", Wave::Sine},
                                                              {"square", Wave::Square},
                                                              {"saw", Wave::Saw},
                                                              {"triangle", Wave::Triangle},
                                                              {"none", Wave::None}};
        auto found = std::find_if(std::begin(kWaves), std::end(kWaves), [&](const auto& k) {
            return w->is_string() && w->get<std::string>() == k.first;
        });
        if (found == std::end(kWaves)) {
            error = "wave: expected sine, square, saw, triangle or none";
            return false;
        }
        r.wave = found->second;
    }
    if (auto p = j.find("pitch"); p != j.end()) {
        bool ok = p->is_number() ||
                  (p->is_array() && p->size() == 2 && (*p)[0].is_number() && (*p)[1].is_number());
        float a = ok ? (p->is_number() ? p->get<float>() : (*p)[0].get<float>()) : 0.0f;
        float b = ok ? (p->is_number() ? a : (*p)[1].get<float>()) : 0.0f;
        if (!ok || !(a >= 10.0f && a <= 20000.0f) || !(b >= 10.0f && b <= 20000.0f)) {
            error = "pitch: expected Hz (10 to 20000) or [start, end]";
            return false;
        }
        r.pitchStart = a;
        r.pitchEnd = b;
    }
    if (auto n = j.find("notes"); n != j.end()) {
        if (!n->is_array() || n->size() > 64) {
            error = "notes: expected a list of at most 64 semitone steps";
            return false;
        }
        for (auto& v : *n) {
            if (!v.is_number() || std::abs(v.get<double>()) > 48) {
                error = "notes: expected semitone steps from -48 to 48";
                return false;
            }
            r.notes.push_back(v.get<float>());
        }
    }
    if (!ReadFloat(j, "duration", 0.005f, kMaxDuration, r.duration, error) ||
        !ReadFloat(j, "vibratoRate", 0.0f, 200.0f, r.vibratoRate, error) ||
        !ReadFloat(j, "vibratoDepth", 0.0f, 24.0f, r.vibratoDepth, error) ||
        !ReadFloat(j, "noise", 0.0f, 1.0f, r.noise, error) ||
        !ReadFloat(j, "attack", 0.0f, kMaxDuration, r.attack, error) ||
        !ReadFloat(j, "decay", 0.001f, kMaxDuration, r.decay, error) ||
        !ReadFloat(j, "lowpass", 0.0f, 20000.0f, r.lowpassStart, error) ||
        !ReadFloat(j, "lowpassEnd", 0.0f, 20000.0f, r.lowpassEnd, error) ||
        !ReadFloat(j, "drive", 0.0f, 1.0f, r.drive, error) ||
        !ReadFloat(j, "volume", 0.0f, 1.0f, r.volume, error))
        return false;
    out = std::move(r);
    return true;
}

std::vector<float> ClipRecipe::Synthesize(int sampleRate, float pitchScale, uint32_t seed) const {
    const auto count =
        static_cast<size_t>(std::max(1.0, std::round(static_cast<double>(duration) * sampleRate)));
    std::vector<float> out(count);
    Noise noiseSource{seed ? seed : 1u};
    const double rate = sampleRate;
    const size_t slots = std::max<size_t>(1, notes.size());
    const double slotLength = duration / static_cast<double>(slots);
    const double fadeOut = std::min(0.005, duration * 0.25);  // no click at the end
    double phase = 0.0;
    float filtered = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        double t = i / rate;
        double along = t / duration;
        // Notes share the clip equally: four notes in 0.2 s get 0.05 s each, so t = 0.12 falls in
        // slot 2 with local = 0.02. The clamp keeps rounding from indexing past the last note.
        size_t slot = std::min(slots - 1, static_cast<size_t>(t / slotLength));
        double local = notes.empty() ? t : t - slot * slotLength;

        // The sweep is geometric, so equal times cover equal musical intervals: 400 to 100 Hz
        // passes 200 Hz half way. A note step of 12 then doubles the frequency.
        double freq = pitchStart * std::pow(pitchEnd / pitchStart, along) * pitchScale;
        if (!notes.empty()) freq *= std::pow(2.0, notes[slot] / 12.0);
        if (vibratoDepth > 0.0f && vibratoRate > 0.0f)
            freq *= std::pow(
                2.0, vibratoDepth * std::sin(2.0 * std::numbers::pi * vibratoRate * t) / 12.0);
        // Adding up the phase, rather than computing it from t, keeps the wave continuous when the
        // frequency changes.
        phase += freq / rate;

        float tone = Oscillate(wave, phase);
        float sample = wave == Wave::None ? noiseSource.Next()
                                          : tone * (1.0f - noise) + noiseSource.Next() * noise;

        // One-pole filter: k is recomputed for every sample because the cutoff may sweep. With
        // lowpassStart at 0 the filter is off, whatever lowpassEnd says.
        if (lowpassStart > 0.0f) {
            double end = lowpassEnd > 0.0f ? lowpassEnd : lowpassStart;
            double cutoff = lowpassStart * std::pow(end / lowpassStart, along);
            auto k = static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff / rate));
            filtered += k * (sample - filtered);
            sample = filtered;
        }
        if (drive > 0.0f) {
            // Dividing by tanh(g) keeps a full-scale sample at full scale while quieter ones are
            // lifted; drive 1 gives g = 10.
            float g = 1.0f + 9.0f * drive;
            sample = std::tanh(sample * g) / std::tanh(g);
        }

        // With notes, local restarts in each slot, so the envelope begins again and cuts off what
        // still rang from the note before.
        double envelope = attack > 0.0f && local < attack
                              ? local / attack
                              : std::exp(-6.9 * (local - attack) / decay);  // -60 dB at decay
        double tail = duration - t;
        if (tail < fadeOut) envelope *= tail / fadeOut;
        out[i] = static_cast<float>(sample * envelope * volume);
    }
    return out;
}

}  // namespace quillet::render
