#pragma once

#include <cstdint>
#include <random>

#include "engine/Math.h"

namespace quillet {

/// The machine's seeded random source: every draw that can decide an outcome comes from here.
class Random {
public:
    explicit Random(uint64_t seed = 1) : engine_(seed) {}
    void Seed(uint64_t seed) { engine_.seed(seed); }

    /// An integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    /// A float in [minInclusive, maxInclusive].
    float Range(float minInclusive, float maxInclusive);
    /// A float in [0, 1].
    float Value() { return Range(0.0f, 1.0f); }
    Vec2 InsideUnitCircle();
    Vec3 InsideUnitSphere();
    Vec3 OnUnitSphere();
    uint64_t Next() { return engine_(); }

    /// For std:: algorithms that take a generator.
    std::mt19937_64& engine() { return engine_; }

private:
    std::mt19937_64 engine_;
};

}  // namespace quillet
