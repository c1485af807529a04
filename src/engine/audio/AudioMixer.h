#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace quillet {

/// The machine's mixer: named groups that sources play into, each under an optional parent and
/// with an optional exposed volume parameter, in decibels (-80 silent, 0 unchanged, +20 at most).
/// Read from content/audio/mixer.json: {"parameters": {"volume_bgm": 0, ...}, "groups":
/// {"Master": {}, "BGM": {"parent": "Master", "volume": "volume_bgm"}, ...}}.
class AudioMixer {
public:
    static constexpr float kMinDb = -80.0f;
    static constexpr float kMaxDb = 20.0f;

    /// Replaces the groups and parameters; false with a reason when the table is malformed
    /// (nothing changes then).
    bool Load(const nlohmann::json& j, std::string& error);

    /// Sets an exposed parameter, clamped to -80..+20 dB; false for an unknown name or a value
    /// that is not a number.
    bool SetFloat(const std::string& name, float decibels);
    bool GetFloat(const std::string& name, float& decibels) const;
    bool HasGroup(const std::string& group) const { return groups_.count(group) != 0; }

    /// The group's volume with its parents', in decibels; 0 for no group or an unknown one.
    float GroupVolumeDb(const std::string& group) const;
    /// The same as a gain factor (0 at -80 dB or below).
    float GroupGain(const std::string& group) const;
    static float DbToGain(float decibels);

private:
    struct Group {
        std::string parent;
        std::string volume;  // parameter name, or empty
    };
    std::map<std::string, float> params_;
    std::map<std::string, Group> groups_;
};

}  // namespace quillet
