/*
 * Keeps a track of live particles for each system it is handed and turns them into sprites.
 * Simulate moves each track's clock, lets Emit add the burst and the particles due by rate, drops
 * the expired ones, then computes positions in closed form from origin, velocity and age. Nothing
 * is integrated step by step, so the frame rate does not bend a path. Tracks are keyed by pointer,
 * and a system left out of one call loses its particles at the end of it.
 */
#include "render/ParticleSimulator.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/ParticleSystem.h"
#include "engine/Transform.h"

namespace quillet::render {

namespace {

constexpr float kGravity = -9.81f;
/// At most this many particles come out of one system in one frame (a long stall emits no flood).
constexpr int kMaxPerFrame = 64;

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Folds in one byte at a time by xor and multiply; unlike std::hash, the result does not depend on
// the standard library.
uint64_t NameHash(const std::string& name) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
}

float Scale(const Transform& t) {
    Vec3 s = glm::abs(t.lossyScale());
    return std::max({s.x, s.y, s.z});
}

}  // namespace

float ParticleSimulator::Random01(Track& track) {
    // The top 24 bits of the mix fit a float exactly, so the result is at least 0 and stays below
    // 1.
    return static_cast<float>(Mix(track.seed + ++track.draws) >> 40) / static_cast<float>(1 << 24);
}

void ParticleSimulator::Emit(const ParticleSystem& system, Track& track, float born, int count) {
    const Transform& t = system.transform();
    float scale = Scale(t);
    Vec3 centre = t.position();
    for (int i = 0; i < count && track.particles.size() < kMaxParticles; ++i) {
        // A direction uniform over the ball's surface, a start point inside the ball.
        float z = 2.0f * Random01(track) - 1.0f;
        float a = 6.2831853f * Random01(track);
        float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        Vec3 dir(r * std::cos(a), z, r * std::sin(a));
        // The cube root spreads the points evenly through the volume: a draw of 0.125 lands at
        // half the radius.
        float depth = std::cbrt(Random01(track)) * system.shapeRadius * scale;
        track.particles.push_back({centre + dir * depth, dir * system.startSpeed * scale, born});
    }
}

void ParticleSimulator::Simulate(const std::vector<const ParticleSystem*>& systems, double realTime,
                                 std::vector<Sprite>& out) {
    // A stopped system ages by at most 0.1 s a frame, and by nothing on the first call.
    float realDelta = lastRealTime_ < 0.0
                          ? 0.0f
                          : static_cast<float>(std::clamp(realTime - lastRealTime_, 0.0, 0.1));
    lastRealTime_ = realTime;
    for (auto& [key, track] : tracks_) track.seen = false;

    for (const ParticleSystem* ps : systems) {
        Track& track = tracks_[ps];
        track.seen = true;
        bool playing = ps->isPlaying();
        // A changed play count or a clock that ran backwards means a new Play; the 1e-4 absorbs
        // rounding.
        bool restarted =
            track.playCount != ps->playCount() || (playing && ps->time() + 1e-4f < track.clock);
        if (restarted) {
            track = Track{};
            track.seen = true;
            track.playCount = ps->playCount();
            track.seed = Mix(NameHash(ps->gameObject().name()) ^
                             (static_cast<uint64_t>(ps->playCount()) << 32));
        }
        float before = track.clock;
        track.clock = playing ? ps->time() : track.clock + realDelta;
        float lifetime = std::max(ps->startLifetime, 1e-3f);

        if (playing && track.playCount > 0) {
            if (!track.burst) {
                track.burst = true;
                Emit(*ps, track, 0.0f, std::clamp(ps->burstCount, 0, kMaxPerFrame));
            }
            float until = ps->loop ? track.clock : std::min(track.clock, ps->duration);
            int due = ps->rateOverTime > 0.0f
                          ? static_cast<int>(std::floor(until * ps->rateOverTime))
                          : track.emitted;
            // With a rate of 10 and 0.25 s played, two are due; a surplus over the cap is dropped,
            // because emitted still moves up to due.
            int count = std::min(due - track.emitted, kMaxPerFrame);
            for (int i = 0; i < count; ++i) {
                // Spread evenly over the frame, so a slow frame does not clump them.
                float born = before + (until - before) * static_cast<float>(i + 1) /
                                          static_cast<float>(count);
                Emit(*ps, track, born, 1);
            }
            track.emitted = std::max(due, track.emitted);
        }

        std::erase_if(track.particles,
                      [&](const Particle& p) { return track.clock - p.born >= lifetime; });
        float scale = Scale(ps->transform());
        for (const Particle& p : track.particles) {
            float age = std::max(track.clock - p.born, 0.0f);
            float life = age / lifetime;
            Vec3 pos = p.origin + p.velocity * age +
                       Vec3(0, 0.5f * kGravity * ps->gravityModifier * age * age, 0);
            Color c = ps->startColor;
            c.a *= 1.0f - life;
            out.push_back({pos, ps->startSize * scale * (1.0f - 0.5f * life), c});
        }
    }
    std::erase_if(tracks_, [](const auto& entry) {
        // The unseen test comes first: the pointer of a system that was not passed in this time is
        // then never dereferenced.
        return !entry.second.seen ||
               (entry.second.particles.empty() && entry.second.burst && !entry.first->isPlaying());
    });
}

}  // namespace quillet::render
