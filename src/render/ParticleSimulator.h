#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "render/DrawList.h"

namespace quillet {
class ParticleSystem;
}

namespace quillet::render {

/// The particles of every playing ParticleSystem, simulated in the renderer from the system's
/// settings and its time since Play (the machine is only read). Each system's particles are
/// kept by component between frames; a system whose particles are all gone, or that is no
/// longer drawn, is forgotten. The same frames give the same particles.
class ParticleSimulator {
public:
    /// Advances and draws the systems seen this frame. `realTime` (the window's clock) ages the
    /// particles of a stopped system, whose own time stands still.
    void Simulate(const std::vector<const ParticleSystem*>& systems, double realTime,
                  std::vector<Sprite>& out);
    size_t trackedSystems() const { return tracks_.size(); }

    /// No system keeps more particles than this.
    static constexpr size_t kMaxParticles = 400;

private:
    struct Particle {
        Vec3 origin;
        Vec3 velocity;
        float born;  // on the track's clock
    };
    struct Track {
        int playCount = -1;
        float clock = 0.0f;
        int emitted = 0;  // by rate, since Play
        bool burst = false;
        uint64_t seed = 0;
        uint64_t draws = 0;
        std::vector<Particle> particles;
        bool seen = false;
    };

    void Emit(const ParticleSystem& system, Track& track, float born, int count);
    static float Random01(Track& track);

    std::unordered_map<const ParticleSystem*, Track> tracks_;
    double lastRealTime_ = -1.0;
};

}  // namespace quillet::render
