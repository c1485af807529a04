/*
 * Answers rays, swept shapes and sphere overlaps against the physics world's query collision
 * world. Each test runs through a Bullet callback that filters candidates with Accepts, so
 * triggers and layers outside the mask do not count. Sweeps first gather the colliders the shape
 * overlaps at its start and pass over them. A hit object's user pointer leads to its
 * ColliderRecord, and from there to the Collider given to the caller. SyncIfDirty has to run
 * before the query world is used.
 */
#include <algorithm>

#include "engine/GameObject.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace quillet {

namespace {

// The tag must match before the user pointer is read as a ColliderRecord. With mask 5, a solid
// collider on layer 2 passes (5 >> 2 is 1) and one on layer 1 does not (5 >> 1 is 2, low bit
// clear).
bool Accepts(const btBroadphaseProxy* proxy, uint32_t mask) {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (!o || o->getUserIndex() != kColliderRecord) return false;
    auto* c = static_cast<const ColliderRecord*>(o->getUserPointer());
    return !c->trigger && ((mask >> c->layer) & 1u);
}

// The few colliders a cast starts inside, which it does not report.
using Skipped = std::vector<const btCollisionObject*>;

bool Contains(const Skipped& set, const btCollisionObject* o) {
    return std::find(set.begin(), set.end(), o) != set.end();
}

// The squared length must exceed 1e-12, a length of about 1e-6, so that normalizing the direction
// does not divide by almost nothing.
bool ValidDirection(const Vec3& d) {
    return Finite(d) && glm::dot(d, d) > 1e-12f;
}

// Hit fractions must be scaled by this capped length, not by the distance the caller asked for.
float CastLength(float maxDistance) {
    return std::min(maxDistance, PhysicsWorld::kMaxCastDistance);
}

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
    uint32_t mask;
    RayCallback(const btVector3& from, const btVector3& to, uint32_t m)
        : ClosestRayResultCallback(from, to), mask(m) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return Accepts(proxy, mask); }
};

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    uint32_t mask;
    // Borrowed from the function running the sweep, so the list must outlive the callback.
    const Skipped* skip;
    SweepCallback(const btVector3& from, const btVector3& to, uint32_t m, const Skipped* s)
        : ClosestConvexResultCallback(from, to), mask(m), skip(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(proxy, mask) &&
               !Contains(*skip, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
};

// Answers only whether anything is hit: the first hit drops the fraction to zero, which ends
// the narrow-phase tests of the remaining candidates. Until that first hit it sees exactly what
// the closest-hit sweep sees, so the two agree on whether there is a hit.
struct AnyHitCallback : btCollisionWorld::ConvexResultCallback {
    uint32_t mask;
    const Skipped* skip;
    AnyHitCallback(uint32_t m, const Skipped* s) : mask(m), skip(s) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(proxy, mask) &&
               !Contains(*skip, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult&, bool) override {
        // hasHit() looks for a fraction below 1, so zero also records that there was a hit.
        m_closestHitFraction = 0.0f;
        return 0.0f;
    }
};

// Collects the record of each accepted collider that comes within the limit. A collider is added
// once per reported contact point, so the list can hold duplicates.
struct TouchCallback : btCollisionWorld::ContactResultCallback {
    uint32_t mask;
    const btCollisionObject* probe;
    float within;  // the largest distance that counts as touching
    std::vector<const ColliderRecord*> found;
    TouchCallback(uint32_t m, const btCollisionObject* p, float w = 0.0f)
        : mask(m), probe(p), within(w) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override { return Accepts(proxy, mask); }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        // Distances are negative when shapes penetrate. With a limit of -1e-4, a contact at -0.01
        // counts and one at 0, merely touching, does not.
        if (cp.getDistance() > within) return 0;
        // The probe can be on either side of the pair, so the collider found is whichever object
        // is not the probe.
        const btCollisionObject* other =
            w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
        if (other->getUserIndex() == kColliderRecord)
            found.push_back(static_cast<const ColliderRecord*>(other->getUserPointer()));
        return 0;
    }
};

// Colliders that a shape at this pose already overlaps (touching is not enough); sweeps do not
// report them.
Skipped Overlapping(btCollisionWorld& world, btConvexShape& shape, const btTransform& pose,
                    uint32_t mask) {
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(pose);
    TouchCallback cb(mask, &probe, -1e-4f);
    world.contactTest(&probe, cb);
    Skipped out;
    // Repeated entries do no harm here, because the list is only searched.
    for (auto* c : cb.found) out.push_back(c->queryObject.get());
    return out;
}

// Follows the same checks, poses and skip list as Sweep. A change to one belongs in the other too,
// or the yes/no answer could differ from the cast that returns the hit.
bool SweepHitsAny(btCollisionWorld& world, btConvexShape& shape, const Quat& rotation,
                  const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t mask) {
    // Written as !(x > 0) so that NaN is refused along with zero and negative distances.
    if (!Finite(origin) || !ValidDirection(direction) || !(maxDistance > 0.0f)) return false;
    float length = CastLength(maxDistance);
    Vec3 d = glm::normalize(direction);
    btTransform from = ToBt(origin, rotation);
    btTransform to = ToBt(origin + d * length, rotation);
    auto skip = Overlapping(world, shape, from, mask);
    AnyHitCallback cb(mask, &skip);
    world.convexSweepTest(&shape, from, to, cb);
    return cb.hasHit();
}

std::optional<RaycastHit> Sweep(btCollisionWorld& world, btConvexShape& shape, const Quat& rotation,
                                const Vec3& origin, const Vec3& direction, float maxDistance,
                                uint32_t mask) {
    if (!Finite(origin) || !ValidDirection(direction) || !(maxDistance > 0.0f)) return std::nullopt;
    float length = CastLength(maxDistance);
    Vec3 d = glm::normalize(direction);
    btTransform from = ToBt(origin, rotation);
    btTransform to = ToBt(origin + d * length, rotation);
    // Gathered at the start pose, before sweeping, so a shape that begins inside a collider can
    // move out of it instead of being stopped at once.
    auto skip = Overlapping(world, shape, from, mask);
    SweepCallback cb(from.getOrigin(), to.getOrigin(), mask, &skip);
    world.convexSweepTest(&shape, from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    // Accepts let through only objects tagged as collider records, which is what makes this cast
    // valid.
    auto* c = static_cast<const ColliderRecord*>(cb.m_hitCollisionObject->getUserPointer());
    RaycastHit hit;
    hit.collider = Ref<Collider>(c->collider);
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = math::Normalized(FromBt(cb.m_hitNormalWorld));
    // How far the shape travels before contact, not how far the hit point is from the origin: a
    // fraction of 0.25 over a length of 20 gives 5.
    hit.distance = cb.m_closestHitFraction * length;
    return hit;
}

// The rotation that turns +Y onto the unit vector `to`.
Quat FromUp(const Vec3& to) {
    // For unit vectors the quaternion (1 + cos, cross), once normalized, is the rotation between
    // them, with no trigonometry. For +X the cross is (0, 0, -1) and c is 0, giving (1, 0, 0, -1)
    // / √2, a turn of -90 degrees about Z.
    Vec3 axis = glm::cross(vec3::up, to);
    float c = glm::dot(vec3::up, to);
    // The cross product vanishes when `to` lies along Y. Pointing down, c is -1 and the formula
    // below would normalize a zero quaternion, so a half turn about a perpendicular axis is used
    // instead.
    if (glm::dot(axis, axis) < 1e-12f)
        return c > 0 ? kIdentity : math::AngleAxis(180.0f, vec3::right);
    return glm::normalize(Quat(1.0f + c, axis.x, axis.y, axis.z));
}

}  // namespace

std::optional<RaycastHit> PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction,
                                                float maxDistance, uint32_t layerMask) {
    if (!Finite(origin) || !ValidDirection(direction) || !(maxDistance > 0.0f)) return std::nullopt;
    SyncIfDirty();
    float length = CastLength(maxDistance);
    btVector3 from = ToBt(origin);
    btVector3 to = ToBt(origin + glm::normalize(direction) * length);
    RayCallback cb(from, to, layerMask);
    impl_->query.rayTest(from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    auto* c = static_cast<const ColliderRecord*>(cb.m_collisionObject->getUserPointer());
    RaycastHit hit;
    hit.collider = Ref<Collider>(c->collider);
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = math::Normalized(FromBt(cb.m_hitNormalWorld));
    hit.distance = cb.m_closestHitFraction * length;
    return hit;
}

std::optional<RaycastHit> PhysicsWorld::SphereCast(const Vec3& origin, float radius,
                                                   const Vec3& direction, float maxDistance,
                                                   uint32_t layerMask) {
    // A zero, negative or NaN radius turns the cast into a ray.
    if (!(radius > 0.0f)) return Raycast(origin, direction, maxDistance, layerMask);
    SyncIfDirty();
    btSphereShape ball(radius);
    return Sweep(impl_->query, ball, kIdentity, origin, direction, maxDistance, layerMask);
}

std::optional<RaycastHit> PhysicsWorld::CapsuleCast(const Vec3& point1, const Vec3& point2,
                                                    float radius, const Vec3& direction,
                                                    float maxDistance, uint32_t layerMask) {
    // Tested first because a NaN length would slip past the `< 1e-6f` comparison below.
    if (!Finite(point1) || !Finite(point2)) return std::nullopt;
    Vec3 axis = point2 - point1;
    float length = math::Magnitude(axis);
    if (length < 1e-6f) return SphereCast(point1, radius, direction, maxDistance, layerMask);
    // With its ends apart, a capsule without radius still sweeps an area, so it becomes a very
    // thin capsule rather than a ray.
    if (!(radius > 0.0f)) radius = 1e-4f;
    SyncIfDirty();
    // Bullet's capsule height leaves out the end caps, so it is simply the distance between the
    // two ball centres: points 1 apart with radius 0.5 make a capsule 2 long.
    btCapsuleShape capsule(radius, length);
    return Sweep(impl_->query, capsule, FromUp(axis / length), (point1 + point2) * 0.5f, direction,
                 maxDistance, layerMask);
}

bool PhysicsWorld::CapsuleCastHits(const Vec3& point1, const Vec3& point2, float radius,
                                   const Vec3& direction, float maxDistance, uint32_t layerMask) {
    if (!Finite(point1) || !Finite(point2)) return false;
    Vec3 axis = point2 - point1;
    float length = math::Magnitude(axis);
    // The same shapes as CapsuleCast: a ball (or a ray) when the ends meet.
    if (length < 1e-6f) {
        // Raycast syncs by itself, so this branch returns before the sync below.
        if (!(radius > 0.0f)) return Raycast(point1, direction, maxDistance, layerMask).has_value();
        SyncIfDirty();
        btSphereShape ball(radius);
        return SweepHitsAny(impl_->query, ball, kIdentity, point1, direction, maxDistance,
                            layerMask);
    }
    if (!(radius > 0.0f)) radius = 1e-4f;
    SyncIfDirty();
    btCapsuleShape capsule(radius, length);
    return SweepHitsAny(impl_->query, capsule, FromUp(axis / length), (point1 + point2) * 0.5f,
                        direction, maxDistance, layerMask);
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& center, float radius,
                                                   uint32_t layerMask) {
    std::vector<Collider*> out;
    // Zero is allowed and becomes a ball of 1e-4, nearly a point test; negative, NaN and infinite
    // radii give an empty list.
    if (!Finite(center) || !(radius >= 0.0f) || !std::isfinite(radius)) return out;
    SyncIfDirty();
    btSphereShape ball(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&ball);
    probe.setWorldTransform(ToBt(center, kIdentity));
    TouchCallback cb(layerMask, &probe);
    impl_->query.contactTest(&probe, cb);
    // std::unique drops only neighbouring repeats, so the sort has to come first. It also makes
    // the result follow seq instead of the order in which contacts were reported: 3, 1, 3 becomes
    // 1, 3.
    std::sort(cb.found.begin(), cb.found.end(),
              [](const ColliderRecord* a, const ColliderRecord* b) { return a->seq < b->seq; });
    cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
    for (auto* c : cb.found) out.push_back(c->collider);
    return out;
}

// ------------------------------------------------------------------ hit helpers

GameObject* RaycastHit::gameObject() const {
    return collider ? &collider->gameObject() : nullptr;
}

Transform* RaycastHit::transform() const {
    return collider ? &collider->transform() : nullptr;
}

// Null for map geometry too, where there is a collider but no body.
Rigidbody* RaycastHit::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

}  // namespace quillet
