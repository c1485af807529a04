/*
 * Turns the two audio JSON documents into named sample buffers and answers lookups by name
 * afterwards. Effects are synthesized one recipe at a time, while music goes through a sequencer
 * that renders one full loop per track; both kinds land in the same map, so they share one set of
 * names. Loading builds its results in local variables and commits them at the end, so a rejected
 * document changes nothing.
 */
#include "render/audio/ClipLibrary.h"

#include <algorithm>
#include <fstream>

#include "render/audio/ClipRecipe.h"
#include "render/audio/MusicSequencer.h"

namespace quillet::render {

float DistanceRule::Gain(const std::string& group, float distance) const {
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) return 1.0f;
    // The negated test gives full gain to a NaN distance too, and the test on silentBeyond below
    // keeps the division from seeing a zero or negative span. With the default limits, 24 m is
    // half way from 8 to 40, so the gain is 1 - 0.8 * 0.5 = 0.6.
    if (!(distance > fullWithin)) return 1.0f;
    if (distance >= silentBeyond || silentBeyond <= fullWithin) return floor;
    float along = (distance - fullWithin) / (silentBeyond - fullWithin);
    return 1.0f + (floor - 1.0f) * along;
}

bool ClipLibrary::Load(const nlohmann::json& sounds, const nlohmann::json& music,
                       std::string& error) {
    std::map<std::string, Samples> made;
    // Starts from the current rule, so a call without a distance entry, such as one with music
    // only, keeps it.
    DistanceRule distance = distance_;
    if (!sounds.is_null()) {
        if (!sounds.is_object() || !sounds.value("clips", nlohmann::json()).is_object()) {
            error = "sounds: expected {\"clips\": {name: recipe}}";
            return false;
        }
        if (auto d = sounds.find("distance"); d != sounds.end()) {
            bool ok = d->is_object() && d->value("groups", nlohmann::json::array()).is_array();
            try {
                if (ok) {
                    // A missing group list empties the groups, while the other missing keys keep
                    // their current values.
                    distance.groups = d->value("groups", std::vector<std::string>{});
                    distance.fullWithin = d->value("fullWithin", distance.fullWithin);
                    distance.silentBeyond = d->value("silentBeyond", distance.silentBeyond);
                    distance.floor = std::clamp(d->value("floor", distance.floor), 0.0f, 1.0f);
                }
            } catch (const nlohmann::json::exception&) {
                ok = false;
            }
            if (!ok) {
                error =
                    "sounds/distance: expected {\"groups\": [...], \"fullWithin\": m, "
                    "\"silentBeyond\": m, \"floor\": gain}";
                return false;
            }
        }
        uint32_t seed = 1;
        // Each clip takes the next seed in key order, so noise differs between clips but repeats
        // from run to run; adding a clip shifts the seeds of those after it.
        for (auto it = sounds["clips"].begin(); it != sounds["clips"].end(); ++it) {
            ClipRecipe recipe;
            std::string why;
            if (!ClipRecipe::Parse(it.value(), recipe, why)) {
                error = "sounds/clips/" + it.key() + ": " + why;
                return false;
            }
            made[it.key()] = std::make_shared<const std::vector<float>>(
                recipe.Synthesize(kSampleRate, 1.0f, seed++));
        }
    }
    if (!music.is_null()) {
        MusicSequencer sequencer;
        std::string why;
        if (!sequencer.Load(music, why)) {
            error = "music" + why;
            return false;
        }
        for (const auto& [name, track] : sequencer.tracks())
            made[name] =
                std::make_shared<const std::vector<float>>(sequencer.Render(track, kSampleRate));
    }
    // Names already present are replaced and the rest stay. A track with the same name as an
    // effect from this call has already overwritten it in made.
    for (auto& [name, samples] : made) clips_[name] = std::move(samples);
    distance_ = std::move(distance);
    return true;
}

ClipLibrary ClipLibrary::FromContent(const std::vector<std::filesystem::path>& roots,
                                     std::string* note) {
    auto read = [&](const char* file, std::string& why) -> nlohmann::json {
        // The first root where the file opens decides: broken JSON there is reported and yields
        // null, without trying later roots.
        for (const auto& root : roots) {
            std::ifstream in(root / file);
            if (!in) continue;
            auto j = nlohmann::json::parse(in, nullptr, false);
            if (j.is_discarded()) {
                why += std::string(why.empty() ? "" : "; ") + file + ": not valid JSON";
                return nullptr;
            }
            return j;
        }
        why += std::string(why.empty() ? "" : "; ") + file + ": not found";
        return nullptr;
    };
    std::string why;
    nlohmann::json sounds = read("audio/sounds.json", why);
    nlohmann::json music = read("audio/music.json", why);
    ClipLibrary library;
    std::string error;
    // One broken file must not take the other's sounds with it.
    if (!library.Load(sounds, nullptr, error)) why += (why.empty() ? "" : "; ") + error;
    error.clear();
    if (!library.Load(nullptr, music, error)) why += (why.empty() ? "" : "; ") + error;
    if (note) *note = why;
    return library;
}

void ClipLibrary::Add(const std::string& name, std::vector<float> samples) {
    clips_[name] = std::make_shared<const std::vector<float>>(std::move(samples));
}

ClipLibrary::Samples ClipLibrary::Find(const std::string& name) const {
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : it->second;
}

std::map<std::string, double> ClipLibrary::lengths() const {
    std::map<std::string, double> out;
    for (const auto& [name, samples] : clips_)
        out[name] = static_cast<double>(samples->size()) / kSampleRate;
    return out;
}

}  // namespace quillet::render
