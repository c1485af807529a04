/*
 * Reads a tree of mixer groups with volume parameters and works out how loud a group is. Load
 * checks the whole table before replacing the current one, so lookups can rely on existing parents
 * and chains that end. A group's volume is the sum of the decibels found on the way from it to its
 * root, and GroupGain turns that sum into a linear factor.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace quillet {

bool AudioMixer::Load(const nlohmann::json& j, std::string& error) {
    if (!j.is_object()) {
        error = "/: expected an object";
        return false;
    }
    std::map<std::string, float> params;
    std::map<std::string, Group> groups;
    if (auto ps = j.find("parameters"); ps != j.end()) {
        if (!ps->is_object()) {
            error = "/parameters: expected an object";
            return false;
        }
        for (auto it = ps->begin(); it != ps->end(); ++it) {
            if (!it->is_number()) {
                error = "/parameters/" + it.key() + ": expected decibels";
                return false;
            }
            // Out-of-range decibels are pulled to the nearest limit, not refused: -100 is stored
            // as -80.
            params[it.key()] = std::clamp(it->get<float>(), kMinDb, kMaxDb);
        }
    }
    if (auto gs = j.find("groups"); gs != j.end()) {
        if (!gs->is_object()) {
            error = "/groups: expected an object";
            return false;
        }
        for (auto it = gs->begin(); it != gs->end(); ++it) {
            const auto& g = it.value();
            std::string at = "/groups/" + it.key();
            if (!g.is_object() || (g.contains("parent") && !g["parent"].is_string()) ||
                (g.contains("volume") && !g["volume"].is_string())) {
                error = at + ": expected {\"parent\": group, \"volume\": parameter}";
                return false;
            }
            Group out{g.value("parent", std::string()), g.value("volume", std::string())};
            // Parameters are complete by now, so a group can name any of them wherever "groups"
            // stands in the document.
            if (!out.volume.empty() && !params.count(out.volume)) {
                error = at + "/volume: no parameter \"" + out.volume + "\"";
                return false;
            }
            groups[it.key()] = out;
        }
        // Needs its own loop after all groups are read: keys come in sorted order, so "BGM" is
        // seen before its parent "Master".
        for (auto& [name, g] : groups)
            if (!g.parent.empty() && !groups.count(g.parent)) {
                error = "/groups/" + name + "/parent: no group \"" + g.parent + "\"";
                return false;
            }
        // A parent chain that comes back to itself would never end.
        for (auto& [name, g] : groups) {
            std::string at = g.parent;
            for (size_t steps = 0; !at.empty(); ++steps) {
                // The name test catches a loop through this group, including a group that is its
                // own parent. The step limit catches a chain that runs into a loop further up,
                // such as A to B to C and back to B, which never returns to A.
                if (at == name || steps > groups.size()) {
                    error = "/groups/" + name + "/parent: the parents form a loop";
                    return false;
                }
                // Cannot insert an empty group, since the loop above proved that each parent
                // exists.
                at = groups[at].parent;
            }
        }
    }
    params_ = std::move(params);
    groups_ = std::move(groups);
    return true;
}

bool AudioMixer::SetFloat(const std::string& name, float decibels) {
    auto it = params_.find(name);
    // NaN must be turned away here because clamp would let it through; infinities simply land on a
    // limit.
    if (it == params_.end() || std::isnan(decibels)) return false;
    it->second = std::clamp(decibels, kMinDb, kMaxDb);
    return true;
}

bool AudioMixer::GetFloat(const std::string& name, float& decibels) const {
    auto it = params_.find(name);
    // An unknown name leaves the caller's variable untouched.
    if (it == params_.end()) return false;
    decibels = it->second;
    return true;
}

// Adding decibels multiplies gains: BGM at -6 under Master at -10 gives -16. A group whose volume
// names no parameter adds nothing. The step limit cannot cut a chain short, as one without loops
// visits each group at most once.
float AudioMixer::GroupVolumeDb(const std::string& group) const {
    float total = 0.0f;
    std::string at = group;
    for (size_t steps = 0; !at.empty() && steps <= groups_.size(); ++steps) {
        auto it = groups_.find(at);
        if (it == groups_.end()) break;
        if (auto p = params_.find(it->second.volume); p != params_.end()) total += p->second;
        at = it->second.parent;
    }
    return std::max(total, kMinDb);
}

float AudioMixer::DbToGain(float decibels) {
    // The formula alone would still give 0.0001 at -80 dB; the cut makes it true silence. Above
    // it, -20 gives 0.1 and +20 gives 10.
    if (decibels <= kMinDb) return 0.0f;
    return std::pow(10.0f, decibels / 20.0f);
}

float AudioMixer::GroupGain(const std::string& group) const {
    return DbToGain(GroupVolumeDb(group));
}

}  // namespace quillet
