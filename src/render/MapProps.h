#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Color.h"
#include "render/DrawList.h"
#include "render/Materials.h"

namespace quillet {
class GameObject;
}

namespace quillet::render {

/// Draws the map's machines in place of their stand-in shapes, by the object names
/// content/render/props.json lists: a turret as a foot, a column and a head that turns with its
/// gun (barrel, muzzle, a sensor light that is amber while the turret is free and green once
/// someone holds it) over a ring of its reach; a springboard as a bolted base with a status lamp,
/// a coil spring and a pad with glowing arrows in the way it throws, the pad pressing down and
/// springing up as it throws (the lamp flashing); a mine as a flat charge with a rim and a blinking
/// light over a red ring of its blast. Their stand-in renderers go into `handled`.
class MapProps final : public DrawCollector {
public:
    struct Tuning {
        std::vector<std::string> turrets, springboards, mines;
        Color turretBody{0.27f, 0.3f, 0.35f, 1.0f};
        Color turretHead{0.36f, 0.4f, 0.46f, 1.0f};
        Color turretFree{1.0f, 0.7f, 0.2f, 1.0f};
        Color turretHeld{0.3f, 1.0f, 0.5f, 1.0f};
        Color springBase{0.16f, 0.18f, 0.22f, 1.0f};
        Color springArrow{0.65f, 0.95f, 1.0f, 1.0f};
        Color mineBody{0.16f, 0.16f, 0.17f, 1.0f};
        Color mineLight{1.0f, 0.2f, 0.15f, 1.0f};
        Color springLight{0.85f, 1.0f, 1.0f, 1.0f};
        /// How far a springboard's pad presses down and then springs up as it throws.
        float springPress = 0.08f;
        float springLift = 0.22f;
        /// Seconds between two blinks of a mine.
        float mineBlink = 1.0f;
    };
    /// False with the reason on malformed data.
    static bool Parse(const nlohmann::json& j, Tuning& out, std::string* error);

    void Collect(Machine& machine, double realTime, DrawList& out) override;

    /// The looks alone, for tests and tools. `held` (turret), `sinceThrow` (seconds since the
    /// springboard threw, negative while it rests) and `seed` (mine's blink phase) come from the
    /// object.
    static void Turret(const Tuning& k, const Mat4& root, const Mat4& gun, Color ring, bool held,
                       float now, DrawList& out);
    static void Springboard(const Tuning& k, const Mat4& root, Color pad, Vec3 throwDirection,
                            float now, float sinceThrow, DrawList& out);
    /// The pad's height over its rest, `sinceThrow` seconds after a throw: down, then up past
    /// its rest and back.
    static float PadTravel(const Tuning& k, float sinceThrow);
    static void Mine(const Tuning& k, const Mat4& root, Color guide, float now, float seed,
                     DrawList& out);

private:
    Tuning tuning_;
    bool loaded_ = false;
    /// When each springboard that is throwing began to (by object id, on the window's clock).
    std::unordered_map<uint64_t, float> throws_;
};

}  // namespace quillet::render
