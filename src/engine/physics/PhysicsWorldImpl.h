#pragma once

// Private to the physics .cpp files: the Bullet side of PhysicsWorld. Nothing outside
// src/engine/physics includes this.

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace quillet {

class Layers;
struct BodyRecord;

inline btVector3 ToBt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
inline Vec3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat FromBt(const btQuaternion& q) {
    return glm::normalize(Quat(q.w(), q.x(), q.y(), q.z()));
}
inline btTransform ToBt(const Vec3& p, const Quat& q) {
    return btTransform(ToBt(q), ToBt(p));
}
inline bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool Finite(const Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// What a Bullet object's user index says its user pointer is.
enum RecordKind : int { kColliderRecord = 1, kBodyRecord = 2 };

// Bullet broadphase groups, set on every object so that the filters below see what it is.
// Bullet's own default would drop static–kinematic pairs, which triggers need.
enum FilterGroup : int {
    kStaticGroup = 1,
    kKinematicGroup = 2,
    kDynamicGroup = 4,
    kTriggerGroup = 8,
};

enum class Placement { None, Static, Body };

/// Which collider class a record's component is, so that a sync compares the shape's fields
/// without a virtual call.
enum class ShapeClass : uint8_t { Box, Sphere, Capsule, Other };

/// One enabled collider: its shape, its object in the query world (every collider has one) and,
/// when it is static solid geometry, its object in the dynamics world.
struct ColliderRecord {
    Collider* collider;  // not owning: the component unregisters before it goes
    uint64_t seq;        // enable order, the stable key of every result and pair
    // The component's transform and object (they never change), read on every sync.
    const Transform* transform = nullptr;
    const GameObject* object = nullptr;
    ShapeClass shapeClass = ShapeClass::Other;
    ColliderShapeParams params;
    Vec3 scale{1.0f};
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> queryObject;
    std::unique_ptr<btCollisionObject> staticObject;
    BodyRecord* owner = nullptr;  // the body it moves with (triggers too)
    Placement placement = Placement::None;
    int layer = 0;
    bool trigger = false;
    bool warnedPose = false;  // a non-finite pose is reported once
    Vec3 position{0.0f};      // world pose of the shape (object pose plus the scaled centre)
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    // What the pose above was read from: the transform's world stamp and the collider's centre.
    // While both stay, the pose is still right and need not be read again.
    bool poseRead = false;
    uint64_t poseStamp = 0;
    Vec3 poseCentre{0.0f};
    uint64_t poseSerial = 0;  // grows whenever position or rotation change
    uint64_t ownerEpoch = 0;  // PhysicsWorld::Impl::ownerEpoch when the owner was resolved
};

/// One enabled body: a Bullet rigid body whose compound shape holds its solid colliders.
struct BodyRecord {
    Rigidbody* body;  // not owning
    uint64_t seq;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rigid;
    std::vector<ColliderRecord*> children;  // compound order
    std::vector<btTransform> childPoses;    // as built into the compound
    bool inWorld = false;
    bool compoundDirty = true;
    bool destroyNoted = false;
    int layer = 0;
    bool kinematic = false;
    // The pose last written to or read from the transform: a different transform pose at the
    // next step means code moved it.
    Vec3 lastPosition{0.0f};
    Quat lastRotation{1.0f, 0.0f, 0.0f, 0.0f};
    // The body's world stamp and its children's pose serials when the compound was last found
    // to fit them: while they stay, it still fits.
    uint64_t fitStamp = 0;
    uint64_t fitChildSerials = 0;
    bool hasMove = false, hasTurn = false;
    Vec3 movePosition{0.0f};
    Quat moveRotation{1.0f, 0.0f, 0.0f, 0.0f};
};

/// Lets the physics files reach the records the components carry.
struct PhysicsAccess {
    static ColliderRecord*& Record(Collider& c) { return c.record_; }
    static BodyRecord*& Record(Rigidbody& b) { return b.record_; }
    static BodyRecord* Record(const Rigidbody& b) { return b.record_; }
    static ColliderRecord* Record(const Collider& c) { return c.record_; }
    static Vec3& StoredVelocity(Rigidbody& b) { return b.velocity_; }
    static Vec3& StoredAngularVelocity(Rigidbody& b) { return b.angularVelocity_; }
};

/// Decides which pairs Bullet considers at all, by group and by the layer collision matrix.
struct PairFilter : btOverlapFilterCallback {
    const Layers* layers = nullptr;
    bool queryWorld = false;  // the query world keeps only pairs that can make trigger events
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct PhysicsWorld::Impl {
    explicit Impl(const Layers& layers);
    ~Impl();

    ColliderRecord* FindCollider(const btCollisionObject* o) const;
    BodyRecord* FindBody(const btCollisionObject* o) const;
    static int GroupOf(const BodyRecord& b) {
        return b.kinematic ? kKinematicGroup : kDynamicGroup;
    }

    // Bullet's world set-up; each world has its own broadphase and dispatcher.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dynamicsDispatcher{&config};
    btDbvtBroadphase dynamicsBroadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dynamicsDispatcher, &dynamicsBroadphase, &solver, &config};
    PairFilter dynamicsFilter;
    // Queries and triggers run on a world of their own holding one object per collider, so that
    // a hit names its collider directly and triggers never touch the simulation.
    btCollisionDispatcher queryDispatcher{&config};
    btDbvtBroadphase queryBroadphase;
    btCollisionWorld query{&queryDispatcher, &queryBroadphase, &config};
    PairFilter queryFilter;
    // Stands in for the shape of a body without colliders.
    btSphereShape placeholder{0.01f};

    std::vector<std::unique_ptr<ColliderRecord>> colliders;  // enable order
    std::vector<std::unique_ptr<BodyRecord>> bodies;         // enable order
    uint64_t nextSeq = 1;
    // Objects that carry a registered body: how many, and which when there is one. A
    // collider's owner is looked for only on these.
    struct BodyHost {
        int count = 0;
        BodyRecord* only = nullptr;
    };
    std::unordered_map<const GameObject*, BodyHost> bodyHosts;
    // Grows whenever a collider's owner may have changed without its transform's stamp showing
    // it: a body registered or unregistered, or a component destroyed (a destroyed body stops
    // owning at once).
    uint64_t ownerEpoch = 1;
    uint64_t seenDestroySerial = 0;

    // Pairs that touched at the last step, sorted by key.
    struct Pair {
        bool trigger;
        uint64_t a, b;  // collider seqs, a < b
        Ref<Collider> ca, cb;
        bool operator<(const Pair& o) const {
            if (trigger != o.trigger) return trigger < o.trigger;
            if (a != o.a) return a < o.a;
            return b < o.b;
        }
        bool SameKey(const Pair& o) const { return trigger == o.trigger && a == o.a && b == o.b; }
    };
    std::vector<Pair> pairs;
};

}  // namespace quillet
