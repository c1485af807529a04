/*
 * Checks how sounds are made from JSON: single clips from recipes, music from tracks of
 * instruments and patterns, and the library that holds both. The content test collects the clip
 * names that the game's JSON files use and looks each one up in a library built from the same
 * root. The other tests build small sounds and measure the samples by loudness over a window or by
 * counting zero crossings. Bad input has to be refused with an error that names the place, while
 * what was loaded before stays usable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/Machine.h"
#include "render/audio/ClipLibrary.h"
#include "render/audio/ClipRecipe.h"
#include "render/audio/MusicSequencer.h"

namespace quillet::render {
namespace {

// Root mean square over [from, to). The end is cut to the clip's length, and an empty range gives
// 0 instead of dividing by zero.
float Rms(const std::vector<float>& s, size_t from = 0, size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return to > from ? static_cast<float>(std::sqrt(sum / double(to - from))) : 0.0f;
}

// Every clip an audio source in content names; and the objects that would sound one clip twice.
void CollectClips(const nlohmann::json& j, std::set<std::string>& out,
                  std::vector<std::string>& doubled) {
    if (j.is_object()) {
        // A source without a clip name, or with one that isn't a string, is left out of the names
        // to look up.
        if (j.value("type", "") == "AudioSource" && j.contains("clip") && j["clip"].is_string())
            out.insert(j["clip"].get<std::string>());
        if (auto comps = j.find("components"); comps != j.end() && comps->is_array()) {
            // The set covers the components of this one object. A child object gets a set of its
            // own through the recursion, so a parent and its child may name the same clip. A
            // missing clip counts as the empty name, so two sources without one are reported too.
            std::set<std::string> here;
            for (auto& c : *comps)
                if (c.is_object() && c.value("type", "") == "AudioSource" &&
                    !here.insert(c.value("clip", "")).second)
                    doubled.push_back(j.value("name", "?"));
        }
        for (auto& v : j) CollectClips(v, out, doubled);
    } else if (j.is_array()) {
        for (auto& v : j) CollectClips(v, out, doubled);
    }
}

const ClipLibrary& ContentLibrary() {
    // Built on the first call and shared from then on, since making every sound of the content
    // takes work. The empty note means that loading had nothing to complain about.
    static const ClipLibrary library = [] {
        std::string note;
        ClipLibrary l = ClipLibrary::FromContent({DefaultContentRoot()}, &note);
        EXPECT_EQ(note, "");
        return l;
    }();
    return library;
}

TEST(Synth, EveryClipThatContentPlaysIsMadeAudibleAndAsLongAsItsRecipe) {
    std::set<std::string> named;
    std::vector<std::string> doubled;
    for (auto& entry : std::filesystem::recursive_directory_iterator(DefaultContentRoot())) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        // With exceptions turned off a malformed file comes back as a discarded value and is
        // skipped here. sounds.json is parsed again below with exceptions on, so a mistake there
        // does fail the test.
        auto j = nlohmann::json::parse(in, nullptr, false);
        if (!j.is_discarded()) CollectClips(j, named, doubled);
    }
    EXPECT_TRUE(doubled.empty()) << "two sources of one clip on "
                                 << (doubled.empty() ? "" : doubled.front());
    // The weapons, the effects and the music sources at least.
    ASSERT_GE(named.size(), 15u);
    const ClipLibrary& library = ContentLibrary();
    for (const std::string& clip : named) {
        auto samples = library.Find(clip);
        // An ASSERT, because the samples are dereferenced on the next line.
        ASSERT_TRUE(samples) << "no clip \"" << clip << "\"";
        EXPECT_GT(Rms(*samples), 0.01f) << clip;
        float peak = 0;
        for (float s : *samples) peak = std::max(peak, std::abs(s));
        EXPECT_LE(peak, 1.0f) << clip;
    }
    std::ifstream in(DefaultContentRoot() / "audio/sounds.json");
    auto sounds = nlohmann::json::parse(in);
    // Lengths are in seconds and may differ from the recipe by a millisecond. A recipe that made
    // no clip fails as well, because at() throws for a name it doesn't have.
    for (auto& [name, recipe] : sounds["clips"].items())
        EXPECT_NEAR(library.lengths().at(name), recipe["duration"].get<double>(), 1e-3) << name;
}

TEST(Synth, RecipesShapePitchEnvelopeAndFilter) {
    auto make = [](const nlohmann::json& j) {
        ClipRecipe r;
        std::string error;
        EXPECT_TRUE(ClipRecipe::Parse(j, r, error)) << error;
        return r.Synthesize(48000);
    };
    // Zero crossings of a sine count its pitch; a sweep ends lower than it starts.
    auto crossings = [](const std::vector<float>& s, size_t from, size_t to) {
        // Counts the sign changes between neighbouring samples, with zero taken as positive. A
        // sine changes sign twice a cycle, so 1000 Hz over the 24000 samples of half a second
        // gives 1000.
        int n = 0;
        for (size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
        return n;
    };
    auto flat = make({{"wave", "sine"}, {"pitch", 1000}, {"duration", 0.5}, {"decay", 10}});
    EXPECT_NEAR(crossings(flat, 0, 24000), 1000, 4);
    auto sweep = make({{"wave", "sine"}, {"pitch", {2000, 500}}, {"duration", 1}, {"decay", 10}});
    // Compares the first and last tenth of a second. Steady tones of 2000 and 500 Hz would give
    // 400 and 100 crossings, a ratio of 4; asking for 3 allows for the pitch gliding inside each
    // window.
    EXPECT_GT(crossings(sweep, 0, 4800), 3 * crossings(sweep, 43200, 48000));
    // The decay reaches -60 dB at its time.
    auto decay =
        make({{"wave", "square"}, {"pitch", 200}, {"duration", 1}, {"attack", 0}, {"decay", 0.25}});
    // A decay of 0.25 s ends at sample 12000, and -60 dB is a factor of 0.001. Both windows are
    // 480 samples, two full cycles at 200 Hz, so the wave and the fall inside the window cancel
    // out in the ratio. The attack is 0 so that the first window isn't quieter for ramping up.
    EXPECT_NEAR(Rms(decay, 12000, 12480) / Rms(decay, 0, 480), 0.001f, 0.0005f);
    // A low-pass takes the edge off noise.
    auto noise = make({{"wave", "none"}, {"duration", 0.2}, {"decay", 10}});
    auto dull = make({{"wave", "none"}, {"duration", 0.2}, {"decay", 10}, {"lowpass", 300}});
    // The two recipes differ in the low-pass alone. Cutting above 300 Hz removes the quick swings,
    // so the sign changes far less often.
    EXPECT_LT(crossings(dull, 0, 9600), crossings(noise, 0, 9600) / 4);
}

TEST(Synth, MalformedRecipesAreRefusedByNameAndKeepWhatWasMade) {
    ClipLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load({{"clips", {{"Good", {{"duration", 0.1}}}}}}, nullptr, error));
    // nlohmann turns a braced list of pairs that each begin with a string into an object, so the
    // first recipe is {"wave": "organ"}. The bare 42 is the case of a recipe that isn't an object
    // at all. A pitch takes two values for a sweep, as above, but not three.
    const std::pair<nlohmann::json, std::string> cases[] = {
        {{{"wave", "organ"}}, "wave"},     {{{"pitch", 5}}, "pitch"},
        {{{"duration", -1}}, "duration"},  {{{"notes", "up"}}, "notes"},
        {{{"volume", "loud"}}, "volume"},  {42, "expected an object"},
        {{{"pitch", {1, 2, 3}}}, "pitch"},
    };
    for (const auto& [recipe, why] : cases) {
        // Cleared for each case, so that text left by the one before can't satisfy the searches
        // below.
        error.clear();
        EXPECT_FALSE(library.Load({{"clips", {{"Bad", recipe}}}}, nullptr, error)) << recipe;
        EXPECT_NE(error.find("Bad"), std::string::npos) << error;
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
    EXPECT_TRUE(library.Find("Good"));
    EXPECT_FALSE(library.Find("Bad"));
}

TEST(Synth, ABrokenFileLeavesTheOtherFilesSoundsAndSaysWhy) {
    auto root =
        std::filesystem::temp_directory_path() /
        ("quillet-synth-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(root / "audio");
    // The JSON is cut off on purpose. Each stream is a temporary that closes at the end of its
    // statement, so both files are fully written before the library reads them.
    std::ofstream(root / "audio/sounds.json") << "{\"clips\": {";
    std::ofstream(root / "audio/music.json") << R"({"instruments": {"Beep": {"pitch": 440}},
        "tracks": {"Tune": {"parts": [{"instrument": "Beep", "order": ["A"],
                                       "patterns": {"A": [[0, "A4", 4]]}}]}}})";
    std::string note;
    ClipLibrary library = ClipLibrary::FromContent({root}, &note);
    // The checks from here on are EXPECTs, so a failure still reaches the removal of the
    // directory.
    EXPECT_NE(note.find("sounds.json"), std::string::npos) << note;
    EXPECT_TRUE(library.Find("Tune"));
    std::filesystem::remove_all(root);
}

TEST(Music, NoteNamesAndKeys) {
    // Keys count semitones with C4 at 60: A4 is nine above it, F#3 is 48 + 6 and Bb2 is 36 + 10.
    // The answer for a name that can't be read is -1, which covers a missing octave, a negative
    // octave and the letter H. Lower case is accepted.
    const std::pair<const char*, int> cases[] = {{"C4", 60},  {"A4", 69},  {"F#3", 54},
                                                 {"Bb2", 46}, {"C-1", -1}, {"H2", -1},
                                                 {"C", -1},   {"A#", -1},  {"c4", 60}};
    for (auto [name, key] : cases) EXPECT_EQ(MusicSequencer::KeyOfName(name), key) << name;
}

TEST(Music, NotesLandOnTheirStepsAndALoopJoinsUp) {
    // 120 beats a minute, four steps a beat: a step is 1/8 s; two patterns of 8 steps last 2 s.
    MusicSequencer seq;
    std::string error;
    ASSERT_TRUE(seq.Load(R"({"instruments": {
          "Blip": {"wave": "sine", "pitch": 440, "duration": 0.05, "decay": 0.04},
          "Drone": {"wave": "sine", "pitch": 440, "duration": 0.05, "decay": 3}},
        "tracks": {
          "Steps": {"tempo": 120, "stepsPerBeat": 4, "patternSteps": 8, "parts": [
            {"instrument": "Blip", "order": ["A", "B"],
             "patterns": {"A": [[2, "A4", 1]], "B": [[7, "A5", 1]]}}]},
          "Wrap": {"tempo": 120, "stepsPerBeat": 4, "patternSteps": 8, "parts": [
            {"instrument": "Drone", "order": ["R", "B"],
             "patterns": {"R": [], "B": [[7, "A4", 12]]}}]}}})"_json,
                         error))
        << error;
    auto loop = seq.Render(seq.tracks().at("Steps"), 48000);
    // Sixteen steps of 6000 samples, that is 48000 * 60 / 120 / 4 for each step.
    ASSERT_EQ(loop.size(), 96000u);
    const size_t step = 6000;
    EXPECT_LT(Rms(loop, 0, 2 * step), 1e-6f);                // silence before the first note
    EXPECT_GT(Rms(loop, 2 * step, 2 * step + 2000), 0.05f);  // the note at step 2
    // The first note is held for one step from step 2 and must have died away by step 4. Nothing
    // may sound again until step 15, which is 8 steps of pattern A and 7 of B.
    EXPECT_LT(Rms(loop, 4 * step, 15 * step), 1e-6f);
    EXPECT_GT(Rms(loop, 15 * step, 15 * step + 2000), 0.05f);  // step 7 of the second pattern

    // Twelve steps from the last one ring on over the start of the loop.
    loop = seq.Render(seq.tracks().at("Wrap"), 48000);
    ASSERT_EQ(loop.size(), 96000u);
    // The note starts at step 15 and is held for 12, so 11 of them fall past the end and are
    // folded back onto the start. The slow decay keeps it loud there. By step 14 the folded part
    // is over and the note hasn't begun again, so that step is silent.
    EXPECT_GT(Rms(loop, 0, 2000), 0.1f);
    EXPECT_LT(Rms(loop, 14 * step, 15 * step), 1e-6f);

    // A part with one pattern repeats it under a longer part.
    ASSERT_TRUE(seq.Load(R"({"instruments": {"Blip": {"pitch": 440, "duration": 0.05}},
        "tracks": {"T": {"tempo": 120, "patternSteps": 8, "parts": [
          {"instrument": "Blip", "order": ["A"], "patterns": {"A": [[0, "-", 1]]}},
          {"instrument": "Blip", "order": ["R", "R", "R"], "patterns": {"R": []}}]}}})"_json,
                         error))
        << error;
    loop = seq.Render(seq.tracks().at("T"), 48000);
    // The longest part sets the length: 3 patterns * 8 steps * 6000. The track gives no
    // stepsPerBeat, so this also pins the default of 4.
    ASSERT_EQ(loop.size(), 144000u);
    // The one-pattern part must sound at the start of each of the three patterns, 48000 samples
    // apart. Its note is written "-", with no pitch name, and still has to be heard.
    for (size_t p = 0; p < 3; ++p) EXPECT_GT(Rms(loop, p * 48000, p * 48000 + 1000), 0.05f) << p;
}

TEST(Music, MalformedTracksNameWhere) {
    // Each track breaks one rule and is paired with text the error must contain: an instrument
    // that isn't defined, an order naming a missing pattern, a note on step 4 of a pattern whose
    // steps run from 0 to 3, an unreadable note name, a tempo of 5, and a recipe mistake inside an
    // instrument. Most of the texts are paths into the JSON, so whoever edits the file can find
    // the spot.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"instruments": {}, "tracks": {"T": {"parts": [{"instrument": "Nope", "order": [],
            "patterns": {}}]}}})",
         "/tracks/T/parts/0/instrument"},
        {R"({"instruments": {"I": {}}, "tracks": {"T": {"parts": [{"instrument": "I",
            "order": ["X"], "patterns": {}}]}}})",
         "/tracks/T/parts/0/order"},
        {R"({"instruments": {"I": {}}, "tracks": {"T": {"patternSteps": 4, "parts": [
            {"instrument": "I", "order": ["A"], "patterns": {"A": [[4, "C4", 1]]}}]}}})",
         "/patterns/A"},
        {R"({"instruments": {"I": {}}, "tracks": {"T": {"parts": [{"instrument": "I",
            "order": ["A"], "patterns": {"A": [[0, "Q9", 1]]}}]}}})",
         "bad note"},
        {R"({"instruments": {"I": {}}, "tracks": {"T": {"tempo": 5, "parts": []}}})", "tempo"},
        {R"({"instruments": {"I": {"wave": 3}}, "tracks": {}})", "/instruments/I/wave"},
    };
    for (auto [text, where] : cases) {
        MusicSequencer seq;
        std::string error;
        EXPECT_FALSE(seq.Load(nlohmann::json::parse(text), error)) << text;
        EXPECT_NE(error.find(where), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace quillet::render
