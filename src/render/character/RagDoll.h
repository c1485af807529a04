#pragma once

#include <cstdint>
#include <vector>

#include "engine/Math.h"
#include "render/character/FigurePart.h"

namespace quillet::render {

/// A dying figure falling apart: each part leaves with the knockback, a hop and a spin of its
/// own, falls under gravity and comes to rest on the ground it stood on. Purely visual, stepped
/// in real time; the machine's rag doll bodies are not involved.
class RagDoll {
public:
    static constexpr float kGravity = 12.0f;
    static constexpr float kStep = 1.0f / 120.0f;
    /// Longer frames are cut to this, so a stall never throws parts through the ground.
    static constexpr float kMaxAdvance = 0.25f;

    /// `knockback` is the velocity the body leaves with (backwards from its facing); the seed
    /// varies the spins between figures.
    RagDoll(std::vector<FigurePart> parts, const Vec3& knockback, float groundY, uint32_t seed);

    void Advance(float dt);
    const std::vector<FigurePart>& parts() const { return parts_; }
    float groundY() const { return groundY_; }

private:
    struct Motion {
        Vec3 position{0.0f};
        Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        Vec3 velocity{0.0f};
        Vec3 spin{0.0f};  // radians per second, world axes
    };
    void Step(float h);

    std::vector<FigurePart> parts_;
    std::vector<Motion> motion_;
    float groundY_;
    float pending_ = 0.0f;
};

}  // namespace quillet::render
