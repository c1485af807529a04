#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::render {

/// How to make one sound from nothing: an oscillator swept from one pitch to another (or stepped
/// through notes), white noise mixed in, an attack and an exponential decay, a low-pass filter
/// that may sweep, and a little drive. Read from content/audio/sounds.json.
struct ClipRecipe {
    enum class Wave { Sine, Square, Saw, Triangle, None };

    Wave wave = Wave::Sine;
    float duration = 0.2f;      // seconds, the whole clip
    float pitchStart = 440.0f;  // Hz
    float pitchEnd = 440.0f;    // Hz, reached at the end (exponential sweep)
    std::vector<float> notes;   // semitone steps above the pitch, one per equal slot; empty: none
    float vibratoRate = 0.0f;   // Hz
    float vibratoDepth = 0.0f;  // semitones
    float noise = 0.0f;         // 0 oscillator only .. 1 noise only
    float attack = 0.003f;      // seconds to full level
    float decay = 0.15f;        // seconds to -60 dB after the attack (per note when stepping)
    float lowpassStart = 0.0f;  // Hz; 0 for no filter
    float lowpassEnd = 0.0f;    // Hz; 0 for the start value
    float drive = 0.0f;         // 0 clean .. 1 saturated
    float volume = 0.8f;        // 0..1

    /// Reads a recipe; false with a reason for a wrong type or a value out of range.
    static bool Parse(const nlohmann::json& j, ClipRecipe& out, std::string& error);
    /// The samples at the rate (mono, -1..1). `pitchScale` transposes (the music plays
    /// instruments at their notes); `seed` fixes the noise.
    std::vector<float> Synthesize(int sampleRate, float pitchScale = 1.0f, uint32_t seed = 1) const;
};

}  // namespace quillet::render
