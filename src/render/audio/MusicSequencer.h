#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/audio/ClipRecipe.h"

namespace quillet::render {

/// A looping piece of music made from notes: a tempo, a grid of steps, and parts that each play
/// one instrument (a clip recipe) through a sequence of named patterns. Read from
/// content/audio/music.json: {"instruments": {name: recipe}, "tracks": {name: {"tempo": 110,
/// "stepsPerBeat": 4, "patternSteps": 16, "parts": [{"instrument": "Bass", "volume": 0.6,
/// "order": ["A", "B"], "patterns": {"A": [[step, note, steps], ...]}}]}}}. A note is a name
/// ("C4", "F#3", "Bb2"), a key number (60 is C4), or "-" for the instrument's own pitch. The loop
/// is as long as the part with the most patterns; shorter parts repeat theirs.
class MusicSequencer {
public:
    struct Note {
        int step = 0;
        int key = -1;  // -1: the instrument's own pitch
        int steps = 1;
    };
    struct Part {
        std::string instrument;
        float volume = 1.0f;
        std::vector<std::vector<Note>> sequence;  // the patterns in playing order
    };
    struct Track {
        float tempo = 120.0f;  // beats per minute
        int stepsPerBeat = 4;
        int patternSteps = 16;
        std::vector<Part> parts;

        double stepSeconds() const { return 60.0 / tempo / stepsPerBeat; }
        size_t patternCount() const;
    };

    /// Reads the instruments and tracks; false with a reason (naming where) for malformed data.
    bool Load(const nlohmann::json& j, std::string& error);
    const std::map<std::string, Track>& tracks() const { return tracks_; }

    /// One loop of the track, mono, at the rate; a note that rings past the end wraps to the
    /// start, so the loop joins without a gap.
    std::vector<float> Render(const Track& track, int sampleRate) const;

    /// "C4" is 60, "A4" 69, "F#3" 54, "Bb2" 46; -1 when not a note name.
    static int KeyOfName(const std::string& name);

private:
    std::map<std::string, ClipRecipe> instruments_;
    std::map<std::string, Track> tracks_;
};

}  // namespace quillet::render
