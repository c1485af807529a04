/*
 * Turns a JSON description of instruments and tracks into looped sample buffers. Load checks the
 * document and resolves each part's order of pattern names into lists of notes, so Render looks up
 * only the instrument by name. Render then synthesizes each distinct note once and adds it into
 * one loop-sized buffer at its step. Load must come before Render, which skips parts whose
 * instrument it doesn't hold.
 */
#include "render/audio/MusicSequencer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quillet::render {

namespace {

constexpr double kMaxLoopSeconds = 120.0;
constexpr int kMaxSteps = 256;

// A note must start inside its pattern but may last up to kMaxSteps, past the pattern's end.
// KeyOfName answers -1 for a bad name, the same value that "-" stores on purpose, so the last test
// looks at the name as well.
bool ReadNote(const nlohmann::json& j, MusicSequencer::Note& out, int patternSteps) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number_integer() || !j[2].is_number_integer())
        return false;
    out.step = j[0].get<int>();
    out.steps = j[2].get<int>();
    if (out.step < 0 || out.step >= patternSteps || out.steps < 1 || out.steps > kMaxSteps)
        return false;
    if (j[1].is_number_integer()) {
        out.key = j[1].get<int>();
        return out.key >= 0 && out.key <= 127;
    }
    if (!j[1].is_string()) return false;
    const std::string name = j[1].get<std::string>();
    out.key = name == "-" ? -1 : MusicSequencer::KeyOfName(name);
    return name == "-" || out.key >= 0;
}

}  // namespace

int MusicSequencer::KeyOfName(const std::string& name) {
    // Semitones above C for the letters A to G. The octave adds 12 * (octave + 1), so "Bb2" is 11
    // - 1 + 36 = 46.
    static constexpr int kOffsets[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name.size() > 3) return -1;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'G') return -1;
    int key = kOffsets[letter - 'A'];
    size_t at = 1;
    if (name[at] == '#')
        key += 1, ++at;
    else if (name[at] == 'b')
        key -= 1, ++at;
    // The octave must be exactly one digit at the end. The position is tested first, so "C#" fails
    // before name[2] is looked at.
    if (at != name.size() - 1 || !std::isdigit(static_cast<unsigned char>(name[at]))) return -1;
    int octave = name[at] - '0';
    int out = key + 12 * (octave + 1);
    return out >= 0 && out <= 127 ? out : -1;
}

size_t MusicSequencer::Track::patternCount() const {
    size_t n = 0;
    for (auto& p : parts) n = std::max(n, p.sequence.size());
    return n;
}

bool MusicSequencer::Load(const nlohmann::json& j, std::string& error) {
    if (!j.is_object() || !j.contains("instruments") || !j["instruments"].is_object() ||
        !j.contains("tracks") || !j["tracks"].is_object()) {
        error = "/: expected {\"instruments\": {...}, \"tracks\": {...}}";
        return false;
    }
    // Both maps stay local until everything has passed, so a failed Load keeps the earlier music.
    // Error texts start with a slash so that the caller can put the document's name in front.
    std::map<std::string, ClipRecipe> instruments;
    for (auto it = j["instruments"].begin(); it != j["instruments"].end(); ++it) {
        std::string why;
        if (!ClipRecipe::Parse(it.value(), instruments[it.key()], why)) {
            error = "/instruments/" + it.key() + "/" + why;
            return false;
        }
    }
    std::map<std::string, Track> tracks;
    for (auto it = j["tracks"].begin(); it != j["tracks"].end(); ++it) {
        const auto& t = it.value();
        const std::string at = "/tracks/" + it.key();
        Track track;
        if (!t.is_object() || !t.value("parts", nlohmann::json()).is_array()) {
            error = at + ": expected an object with parts";
            return false;
        }
        track.tempo = t.value("tempo", track.tempo);
        track.stepsPerBeat = t.value("stepsPerBeat", track.stepsPerBeat);
        track.patternSteps = t.value("patternSteps", track.patternSteps);
        if (!(track.tempo >= 20.0f && track.tempo <= 300.0f) || track.stepsPerBeat < 1 ||
            track.stepsPerBeat > 16 || track.patternSteps < 1 || track.patternSteps > kMaxSteps) {
            error = at + ": tempo 20..300, stepsPerBeat 1..16, patternSteps 1..256";
            return false;
        }
        for (size_t pi = 0; pi < t["parts"].size(); ++pi) {
            const auto& p = t["parts"][pi];
            const std::string pat = at + "/parts/" + std::to_string(pi);
            if (!p.is_object() || !p.value("instrument", nlohmann::json()).is_string() ||
                !p.value("order", nlohmann::json()).is_array() ||
                !p.value("patterns", nlohmann::json()).is_object()) {
                error = pat + ": expected instrument, order and patterns";
                return false;
            }
            Part part;
            part.instrument = p["instrument"].get<std::string>();
            if (!instruments.count(part.instrument)) {
                error = pat + "/instrument: no instrument \"" + part.instrument + "\"";
                return false;
            }
            part.volume = p.value("volume", 1.0f);
            if (!(part.volume >= 0.0f && part.volume <= 2.0f)) {
                error = pat + "/volume: expected 0 to 2";
                return false;
            }
            // Only patterns named in the order are read, so a bad note in an unused pattern goes
            // unreported. A pattern named twice is stored twice.
            for (const auto& name : p["order"]) {
                if (!name.is_string() || !p["patterns"].contains(name.get<std::string>()) ||
                    !p["patterns"][name.get<std::string>()].is_array()) {
                    error = pat + "/order: " + name.dump() + " is not a pattern";
                    return false;
                }
                std::vector<Note> notes;
                for (const auto& n : p["patterns"][name.get<std::string>()]) {
                    Note note;
                    if (!ReadNote(n, note, track.patternSteps)) {
                        error = pat + "/patterns/" + name.get<std::string>() + ": bad note " +
                                n.dump() + " (expected [step, note, steps])";
                        return false;
                    }
                    notes.push_back(note);
                }
                part.sequence.push_back(std::move(notes));
            }
            track.parts.push_back(std::move(part));
        }
        // At the defaults a step is 60 / 120 / 4 = 0.125 s and a pattern of 16 steps 2 s, so 60
        // patterns just fit in 120 s.
        if (track.patternCount() == 0 ||
            track.stepSeconds() * track.patternSteps * track.patternCount() > kMaxLoopSeconds) {
            error = at + ": a loop of 1 pattern to " + std::to_string(int(kMaxLoopSeconds)) + " s";
            return false;
        }
        tracks[it.key()] = std::move(track);
    }
    instruments_ = std::move(instruments);
    tracks_ = std::move(tracks);
    return true;
}

std::vector<float> MusicSequencer::Render(const Track& track, int sampleRate) const {
    const double step = track.stepSeconds();
    const size_t patterns = track.patternCount();
    const auto length =
        static_cast<size_t>(std::round(step * track.patternSteps * patterns * sampleRate));
    std::vector<float> out(std::max<size_t>(length, 1), 0.0f);
    // The same note on the same instrument sounds the same each time: make it once.
    std::map<std::tuple<std::string, int, int>, std::vector<float>> made;
    for (const Part& part : track.parts) {
        auto instrument = instruments_.find(part.instrument);
        if (instrument == instruments_.end()) continue;
        if (part.sequence.empty()) continue;
        // A part with fewer patterns than the track repeats its own.
        for (size_t p = 0; p < patterns; ++p) {
            for (const Note& note : part.sequence[p % part.sequence.size()]) {
                // Volume is left out of the key because it is applied while mixing, so parts at
                // different volumes share the samples.
                auto key = std::make_tuple(part.instrument, note.key, note.steps);
                auto found = made.find(key);
                if (found == made.end()) {
                    ClipRecipe r = instrument->second;
                    // The note's length is a minimum: at 0.125 s a step, 4 steps stretch a 0.2 s
                    // recipe to 0.5 s, while 1 step leaves it at 0.2 s.
                    r.duration =
                        static_cast<float>(std::max<double>(note.steps * step, r.duration));
                    float scale = 1.0f;
                    // Key 69 is A4 at 440 Hz. The scale is relative to pitchStart, so a recipe
                    // starting at 220 Hz plays key 69 at scale 2 and keeps the shape of its sweep.
                    if (note.key >= 0)
                        scale = static_cast<float>(440.0 * std::pow(2.0, (note.key - 69) / 12.0) /
                                                   r.pitchStart);
                    found = made.emplace(key, r.Synthesize(sampleRate, scale)).first;
                }
                // The position is computed from the loop's start each time, so rounding doesn't
                // add up. Step 4 of the second default pattern starts at 20 * 0.125 * 48000 =
                // 120000.
                size_t start = static_cast<size_t>(
                    std::round(((p * track.patternSteps) + note.step) * step * sampleRate));
                const auto& samples = found->second;
                for (size_t i = 0; i < samples.size(); ++i)
                    out[(start + i) % out.size()] += samples[i] * part.volume;
            }
        }
    }
    // Keep headroom for the effects over it.
    float peak = 0.0f;
    // The whole loop is scaled by one factor, so the balance between parts stays: a peak of 1.8
    // halves each sample. Quieter loops aren't raised.
    for (float s : out) peak = std::max(peak, std::abs(s));
    if (peak > 0.9f)
        for (float& s : out) s *= 0.9f / peak;
    return out;
}

}  // namespace quillet::render
