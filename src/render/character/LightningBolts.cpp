/*
 * Turns the active lightning bolts of the scenes into ribbons and lights in the draw list. Collect
 * reads the ends from the bolt and its head, and the width and colours from its line renderer,
 * then offsets points along the straight line with Jitter. The offsets depend only on the bolt's
 * id, the flicker tick and the point, so no state is kept and a bolt holds its shape until the
 * next tick.
 */
#include "render/character/LightningBolts.h"

#include <algorithm>
#include <cmath>

#include "engine/Machine.h"
#include "engine/render/LineRenderer.h"
#include "game/combat/ProjectileLightning.h"

namespace quillet::render {
namespace {

/// A repeatable number in -1..1 for (bolt, flicker tick, point).
float Jitter(uint64_t bolt, int64_t tick, int point) {
    // Each input has its own odd factor, so that swapping tick and point gives another hash. The
    // low 24 bits are then mapped: 0 gives -1 and the largest value about 1.
    uint64_t h = bolt * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(tick) * 0xBF58476D1CE4E5B9ull ^
                 static_cast<uint64_t>(point) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x7FFFFF) - 1.0f;
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Color Lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

}  // namespace

void LightningBolts::Collect(Machine& machine, double realTime, DrawList& out) {
    int64_t tick =
        std::isfinite(realTime) ? static_cast<int64_t>(std::floor(realTime * kFlickerRate)) : 0;
    for (ProjectileLightning* bolt : machine.scenes().FindObjectsOfType<ProjectileLightning>()) {
        LineRenderer* line = bolt->GetComponent<LineRenderer>();
        if (!line || !line->isActiveAndEnabled()) continue;
        // Marked before the checks below, so the line counts as handled even when its bolt is too
        // short or not finite and gets no ribbon.
        out.handled.insert(line);
        GameObject* head = bolt->head.get();
        // Without a head both ends coincide, and the length check drops the bolt.
        Vec3 from = head ? head->transform().position() : bolt->transform().position();
        Vec3 to = bolt->transform().position();
        if (!Finite(from) || !Finite(to)) continue;
        float length = math::Distance(from, to);
        // Written as a negation so that NaN fails too. It also keeps the division below away from
        // zero.
        if (!(length > 0.05f) || length > 200.0f) continue;

        Vec3 along = (to - from) / length;
        Vec3 side = glm::cross(along, vec3::up);
        // A vertical bolt has no cross product with up, so a fixed axis stands in.
        side = math::SqrMagnitude(side) > 1e-6f ? glm::normalize(side) : vec3::right;
        Vec3 lift = glm::cross(side, along);
        // About one segment per 0.45 units: a length of 5 gives 11, a length of 1 is raised to 3,
        // and long bolts stop at 32.
        int segments = std::clamp(static_cast<int>(length / 0.45f), 3, 32);
        uint64_t id = bolt->gameObject().id();
        Ribbon glow, core;
        for (int i = 0; i <= segments; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(segments);
            // The ends stay on the muzzle and the victim.
            float reach = kJag * std::sin(3.14159265f * t);
            // Even and odd indices give the two directions separate numbers. The sine is 0 at both
            // ends and 1 in the middle, where a point strays up to 0.28 sideways and half that
            // along the lift.
            Vec3 p = from + (to - from) * t + side * (reach * Jitter(id, tick, 2 * i)) +
                     lift * (0.5f * reach * Jitter(id, tick, 2 * i + 1));
            float width = line->startWidth + (line->endWidth - line->startWidth) * t;
            Color color = Lerp(line->startColor, line->endColor, t);
            glow.points.push_back(p);
            glow.widths.push_back(std::max(width, 0.0f));
            glow.colors.push_back(color);
            core.points.push_back(p);
            core.widths.push_back(std::max(width * 0.35f, 0.0f));
            core.colors.push_back({1.0f, 1.0f, 1.0f, color.a});
        }
        out.ribbons.push_back(std::move(glow));
        out.ribbons.push_back(std::move(core));
        // The bolt lights the ground along it, flickering with it.
        float flicker = 0.8f + 0.2f * Jitter(id, tick, 999);
        // The flicker runs from 0.6 to 1, and its index 999 lies beyond any point's, which end at
        // 65. The tint is blended towards white, so even a black line casts some light.
        Color tint = line->startColor;
        for (float t : {0.15f, 0.5f, 0.85f})
            out.lights.push_back(
                {from + (to - from) * t,
                 {(0.4f + 0.6f * tint.r) * flicker, (0.4f + 0.6f * tint.g) * flicker,
                  (0.5f + 0.5f * tint.b) * flicker, 1.0f},
                 3.2f});
    }
}

}  // namespace quillet::render
