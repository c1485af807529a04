#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "render/DrawList.h"
#include "render/Materials.h"

namespace quillet {
class GameObject;
}

namespace quillet::render {

/// Gives the match's effects their weight, by the object names content/render/effects.json
/// lists: an explosion as a flash, a fireball, a shock ring on the ground, flying debris and
/// rising smoke; a hit as a spark burst; a pickup as a floating, turning crate with its icon, a
/// glow and a ring under it; a bead with a glint. Their stand-in renderers go into `handled`.
/// Each effect's age runs from the frame it was first seen active (pooled objects start again
/// when they come back).
class MatchEffects final : public DrawCollector {
public:
    struct Tuning {
        std::vector<std::string> explosions, sparks, beads;
        std::vector<std::pair<std::string, std::string>> pickups;  // name, icon
        float life = 1.0f, flash = 0.12f, fireball = 0.45f, fireballSize = 2.6f;
        float ringSize = 9.0f, ringTime = 0.5f, lightRadius = 7.0f;
        int debris = 12, smoke = 9;
    };
    /// False with the reason on malformed data.
    static bool Parse(const nlohmann::json& j, Tuning& out, std::string* error);

    void Collect(Machine& machine, double realTime, DrawList& out) override;

    /// One explosion `age` seconds old at `at` (its look alone, for tests and tools).
    static void Explosion(const Tuning& tuning, Vec3 at, float age, uint64_t seed,
                          const Material* ring, DrawList& out);

private:
    struct Seen {
        double since = 0.0;
        uint64_t frame = 0;
    };
    float AgeOf(const GameObject& object, double realTime);

    Tuning tuning_;
    bool loaded_ = false;
    MaterialTable materials_;
    std::unordered_map<uint64_t, Seen> seen_;
    uint64_t frame_ = 0;
};

}  // namespace quillet::render
