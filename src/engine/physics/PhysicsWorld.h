#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Layers.h"
#include "engine/Math.h"
#include "engine/physics/RaycastHit.h"

namespace quillet {

class Collider;
class Machine;
class Rigidbody;

/// The machine's physics: every enabled collider and body, the fixed-step simulation, trigger
/// and contact callbacks, and the queries. Bullet does the work behind this interface.
///
/// Queries see the world as of the last fixed step, plus colliders and bodies added or placed
/// since; a transform moved by code reaches the physics at the next fixed step or at
/// SyncTransforms(). Queries never see trigger colliders. Results come in a stable order.
class PhysicsWorld {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    /// Casts longer than this are cut to it.
    static constexpr float kMaxCastDistance = 10000.0f;

    explicit PhysicsWorld(Machine& machine);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    Vec3 gravity() const { return gravity_; }
    void setGravity(const Vec3& g);

    /// The first non-trigger collider on the layers of the mask along the ray. A ray that starts
    /// inside a collider does not hit it. A zero or non-finite direction hits nothing.
    std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction,
                                      float maxDistance = kInfinity,
                                      uint32_t layerMask = Layers::kDefaultQueryMask);
    /// The first collider a ball of `radius` meets when swept from `origin` along `direction`.
    /// Colliders the ball overlaps where it starts are not reported.
    std::optional<RaycastHit> SphereCast(const Vec3& origin, float radius, const Vec3& direction,
                                         float maxDistance = kInfinity,
                                         uint32_t layerMask = Layers::kDefaultQueryMask);
    /// The same for a capsule whose end-cap centres are point1 and point2.
    std::optional<RaycastHit> CapsuleCast(const Vec3& point1, const Vec3& point2, float radius,
                                          const Vec3& direction, float maxDistance = kInfinity,
                                          uint32_t layerMask = Layers::kDefaultQueryMask);
    /// Whether CapsuleCast would hit anything; cheaper, as it stops at the first hit it finds.
    bool CapsuleCastHits(const Vec3& point1, const Vec3& point2, float radius,
                         const Vec3& direction, float maxDistance = kInfinity,
                         uint32_t layerMask = Layers::kDefaultQueryMask);
    /// Every non-trigger collider touching or inside the ball, in the order the colliders were
    /// enabled. The pointers stay valid until the end of the frame.
    std::vector<Collider*> OverlapSphere(const Vec3& center, float radius,
                                         uint32_t layerMask = Layers::kDefaultQueryMask);

    /// Brings every collider and body up to its transform now (the fixed step does it anyway).
    void SyncTransforms();
    /// One fixed step: bodies follow or move, then trigger and contact callbacks run.
    /// The machine calls it after FixedUpdate.
    void Step(float dt);

    /// The enabled static (body-less, non-trigger) colliders, in enable order; for the
    /// navigation bake.
    std::vector<Collider*> StaticColliders() const;
    size_t colliderCount() const;
    size_t bodyCount() const;

    // Called by the components as they are enabled and disabled.
    void Register(Collider& collider);
    void Unregister(Collider& collider);
    void Register(Rigidbody& body);
    void Unregister(Rigidbody& body);
    /// The body's settings changed (mass, kind, constraints...).
    void Reconfigure(Rigidbody& body);
    /// A body was placed or reconfigured outside the step; queries re-sync first.
    void MarkDirty() { dirty_ = true; }

    struct Impl;

private:
    void SyncIfDirty();

    Machine& machine_;
    Vec3 gravity_{0.0f, -9.81f, 0.0f};
    bool dirty_ = false;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillet
