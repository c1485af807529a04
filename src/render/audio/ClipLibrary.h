#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::render {

/// Which voices fade with distance from the listener, and how: full up to `fullWithin` metres,
/// falling linearly to `floor` at `silentBeyond` and beyond.
struct DistanceRule {
    std::vector<std::string> groups;
    float fullWithin = 8.0f;
    float silentBeyond = 40.0f;
    float floor = 0.2f;

    /// The gain of a sound at this distance; 1 for a group the rule leaves alone.
    float Gain(const std::string& group, float distance) const;
};

/// Every sound the game can play, made at start-up: the effect clips from recipes
/// (content/audio/sounds.json: {"distance": {...}, "clips": {name: recipe}}) and the music loops
/// from their note patterns (content/audio/music.json). Mono samples at 48 kHz, shared with the
/// audio device that plays them.
class ClipLibrary {
public:
    static constexpr int kSampleRate = 48000;
    using Samples = std::shared_ptr<const std::vector<float>>;

    /// Makes the clips of `sounds` and the tracks of `music` (either may be null); false with a
    /// reason for malformed data, keeping what was made before.
    bool Load(const nlohmann::json& sounds, const nlohmann::json& music, std::string& error);
    /// Reads audio/sounds.json and audio/music.json from the first content root that has each.
    /// Never fails: a missing or broken file leaves its sounds out, and `note` says why.
    static ClipLibrary FromContent(const std::vector<std::filesystem::path>& roots,
                                   std::string* note);

    void Add(const std::string& name, std::vector<float> samples);
    /// The clip's samples, or null for an unknown name.
    Samples Find(const std::string& name) const;
    /// Every clip's length in seconds (what a silent device needs).
    std::map<std::string, double> lengths() const;
    size_t size() const { return clips_.size(); }
    const DistanceRule& distance() const { return distance_; }

private:
    std::map<std::string, Samples> clips_;
    DistanceRule distance_;
};

}  // namespace quillet::render
