#include "engine/Random.h"

#include <cmath>

namespace quillet {

// Draws are made from raw engine output with fixed arithmetic so that every platform's standard
// library gives the same sequence for the same seed (std distributions differ between vendors).
int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    return minInclusive + static_cast<int>(engine_() % span);
}

float Random::Range(float minInclusive, float maxInclusive) {
    double unit = static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740991.0);  // [0, 1]
    return static_cast<float>(minInclusive + (maxInclusive - minInclusive) * unit);
}

Vec2 Random::InsideUnitCircle() {
    for (;;) {
        Vec2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vec3 Random::InsideUnitSphere() {
    for (;;) {
        Vec3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vec3 Random::OnUnitSphere() {
    for (;;) {
        Vec3 p = InsideUnitSphere();
        float len = std::sqrt(glm::dot(p, p));
        if (len > 1e-4f) return p / len;
    }
}

}  // namespace quillet
