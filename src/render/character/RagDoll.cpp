/*
 * Lets the parts of a figure fall apart. The constructor gives each part its own throw and spin,
 * and Advance moves them in fixed steps and writes the result back into the frames. Entry i of
 * motion_ belongs to entry i of parts_, so the two must keep the same order and size. Parts fall
 * independently, with no joints or collisions between them.
 */
#include "render/character/RagDoll.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "render/character/FigureShapes.h"

namespace quillet::render {
namespace {

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

RagDoll::RagDoll(std::vector<FigurePart> parts, const Vec3& knockback, float groundY, uint32_t seed)
    : parts_(std::move(parts)), groundY_(std::isfinite(groundY) ? groundY : 0.0f) {
    // The seed makes a fall repeatable; zero is replaced because this kind of generator cannot run
    // from a zero state.
    std::minstd_rand random(seed ? seed : 1u);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    Vec3 push = Finite(knockback) ? knockback : Vec3(0.0f);
    motion_.reserve(parts_.size());
    for (FigurePart& part : parts_) {
        Motion m;
        m.position = part.position();
        m.rotation = glm::normalize(glm::quat_cast(glm::mat3(part.frame)));
        if (!Finite(m.position)) m.position = Vec3(0.0f, groundY_, 0.0f);
        // Higher parts are thrown harder: the body topples backwards.
        float height = std::clamp(m.position.y - groundY_, 0.0f, 3.0f);
        // A part 1.8 above the ground takes 0.8 of the push, one at the ground 0.35. The upward
        // throw lies between 1.0 and 2.2.
        m.velocity =
            push * (0.35f + 0.25f * height) +
            Vec3(spread(random) * 0.8f, 1.6f + spread(random) * 0.6f, spread(random) * 0.8f);
        m.spin = Vec3(spread(random), spread(random), spread(random)) * 7.0f;
        motion_.push_back(m);
    }
    for (size_t i = 0; i < parts_.size(); ++i)
        parts_[i].frame = shapes::Rigid(motion_[i].position, motion_[i].rotation);
}

void RagDoll::Advance(float dt) {
    if (!std::isfinite(dt) || dt <= 0.0f) return;
    // The cap limits how many steps a long frame can cause. Time short of a full step waits for
    // the next call, so the motion does not depend on the frame rate.
    pending_ += std::min(dt, kMaxAdvance);
    while (pending_ >= kStep) {
        Step(kStep);
        pending_ -= kStep;
    }
    for (size_t i = 0; i < parts_.size(); ++i)
        parts_[i].frame = shapes::Rigid(motion_[i].position, motion_[i].rotation);
}

void RagDoll::Step(float h) {
    for (size_t i = 0; i < parts_.size(); ++i) {
        Motion& m = motion_[i];
        float rest = groundY_ + parts_[i].radius;
        m.velocity.y -= kGravity * h;
        m.position += m.velocity * h;
        if (m.position.y <= rest) {
            // The part rests with its centre one radius above the ground. A landing returns a
            // quarter of the falling speed: 4 down becomes 1 up.
            m.position.y = rest;
            if (m.velocity.y < 0.0f) m.velocity.y = -m.velocity.y * 0.25f;
            // Ground friction: sliding and spinning die out.
            float keep = std::max(0.0f, 1.0f - 9.0f * h);
            // The loss grows with the step, and the floor of 0 keeps a long step from reversing
            // the motion.
            m.velocity.x *= keep;
            m.velocity.z *= keep;
            m.spin *= std::max(0.0f, 1.0f - 7.0f * h);
        }
        float angle = math::Magnitude(m.spin) * h;
        if (angle > 1e-6f) {
            Quat turn = glm::angleAxis(angle, math::Normalized(m.spin));
            // Multiplying on the left spins the part about world axes; normalising stops rounding
            // errors from building up over many steps.
            m.rotation = glm::normalize(turn * m.rotation);
        }
    }
}

}  // namespace quillet::render
