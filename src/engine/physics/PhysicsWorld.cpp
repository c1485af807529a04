/*
 * Mirrors the engine's colliders and rigid bodies in two Bullet worlds: `dynamics` simulates the
 * solid shapes, while `query` holds one object per registered collider and finds the trigger
 * overlaps. Registering a component creates a record, and a sync brings records up to date with
 * their transforms and rebuilds compounds that no longer fit. A step syncs, pushes body poses into
 * Bullet, simulates, writes dynamic poses back, gathers the touching pairs and compares them with
 * the previous step's to call the enter, stay and exit hooks. Registration numbers (`seq`) order
 * compound children and pairs, so Bullet's own ordering does not matter.
 */
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorldImpl.h"
#include "engine/physics/SphereCollider.h"

namespace quillet {

namespace {

// Lower bound for half sizes and radii, so that a zero size or a zero scale still gives Bullet a
// shape with some volume.
constexpr float kMinExtent = 1e-3f;
// Contacts this close count as touching for the collision callbacks.
constexpr float kContactSlop = 0.005f;
// A body pose this close to the last written one was not moved by code.
constexpr float kPoseTolerance = 1e-4f;

// The object's scale is baked into the dimensions, so a changed scale means a new shape. Absolute
// values make mirrored scales act like positive ones: size (2, 2, 2) at scale (1, -3, 1) gives
// half extents (1, 3, 1).
std::unique_ptr<btCollisionShape> MakeShape(const ColliderShapeParams& p, const Vec3& scale) {
    Vec3 s = glm::abs(scale);
    switch (p.kind) {
        case ColliderShape::Box: {
            Vec3 half = glm::max(glm::abs(p.size) * s * 0.5f, Vec3(kMinExtent));
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            // Bullet rounds a box's edges by its margin, which must fit inside the box.
            float smallest = std::min({half.x, half.y, half.z});
            if (smallest < 2.0f * box->getMargin()) box->setMargin(smallest * 0.5f);
            return box;
        }
        case ColliderShape::Sphere: {
            // A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 at scale
            // (1, 2, 4) becomes 2.
            float r = std::max(std::abs(p.radius) * std::max({s.x, s.y, s.z}), kMinExtent);
            return std::make_unique<btSphereShape>(r);
        }
        case ColliderShape::Capsule: {
            // The height includes the round ends, while Bullet wants the straight part between
            // them. With radius 0.5, height 2, direction 1 and scale (1, 2, 1), `along` is 2 and
            // `across` is 1, so r is 0.5 and h is 2 * 2 - 2 * 0.5 = 3. A height shorter than the
            // two ends gives h = 0, a ball. A direction outside 0 to 2 is clamped to the nearest
            // axis.
            int axis = std::clamp(p.direction, 0, 2);
            float along = s[axis];
            float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            float r = std::max(std::abs(p.radius) * across, kMinExtent);
            float h = std::max(std::abs(p.height) * along - 2.0f * r, 0.0f);
            if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
            if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
            return std::make_unique<btCapsuleShape>(r, h);
        }
    }
    // A kind outside the three cases still gets a tiny shape, because callers use the result
    // without a null check.
    return std::make_unique<btSphereShape>(kMinExtent);
}

// Bullet damps by (1 - d)^dt per step; this gives the usual 1 / (1 + drag·dt) per fixed step.
float BulletDamping(float drag) {
    // Written as a negation so that NaN gives no damping too. As an example, drag 1 with a step of
    // 0.02 s gives d = 1 - 1.02^-50, about 0.63, and Bullet's (1 - d)^0.02 is then 1 / 1.02 again.
    if (!(drag > 0.0f)) return 0.0f;
    float dt = static_cast<float>(Clock::kFixedDeltaTime);
    float d = 1.0f - std::pow(1.0f + drag * dt, -1.0f / dt);
    return std::clamp(d, 0.0f, 1.0f);
}

// Bullet multiplies a body's motion by this factor axis by axis, so 0 freezes an axis and 1 leaves
// it free.
btVector3 LinearFactor(int c) {
    return {c & RigidbodyConstraints::FreezePositionX ? 0.0f : 1.0f,
            c & RigidbodyConstraints::FreezePositionY ? 0.0f : 1.0f,
            c & RigidbodyConstraints::FreezePositionZ ? 0.0f : 1.0f};
}

btVector3 AngularFactor(int c) {
    return {c & RigidbodyConstraints::FreezeRotationX ? 0.0f : 1.0f,
            c & RigidbodyConstraints::FreezeRotationY ? 0.0f : 1.0f,
            c & RigidbodyConstraints::FreezeRotationZ ? 0.0f : 1.0f};
}

bool Near(const Vec3& a, const Vec3& b) {
    return glm::all(glm::lessThanEqual(glm::abs(a - b), Vec3(kPoseTolerance)));
}

// q and -q are the same rotation, hence the absolute value. The dot product is the cosine of half
// the angle between the two, so this bound lets through about a thousandth of a radian.
bool Near(const Quat& a, const Quat& b) {
    return std::abs(glm::dot(a, b)) >= 1.0f - 1e-7f;
}

bool Near(const btTransform& a, const btTransform& b) {
    return Near(FromBt(a.getOrigin()), FromBt(b.getOrigin())) &&
           Near(FromBt(a.getRotation()), FromBt(b.getRotation()));
}

// Whether a component Notify would reach declares one of the hooks: if none does, telling them
// would only call empty functions.
bool MayHear(Collider& self, uint8_t hooks) {
    // Asks the same two objects that Notify collects from, and must stay in line with it: an
    // object missed here would lose its callbacks.
    if (self.gameObject().mayHandle(hooks)) return true;
    Rigidbody* rb = self.attachedRigidbody();
    return rb && rb->gameObject().mayHandle(hooks);
}

// Tells the components of a collider's object, and of its body's object when that is another
// one, each once; the list is taken first, so callbacks that destroy things are safe.
template <typename Fn>
void Notify(Collider& self, Fn&& fn) {
    // Holds references rather than plain pointers, so a component destroyed by an earlier callback
    // reads as null and is passed over. The enabled check also runs just before each call, so a
    // component switched off along the way is not told.
    std::vector<Ref<Component>> comps;
    auto collect = [&](GameObject& o) {
        for (auto& c : o.components()) comps.emplace_back(c.get());
    };
    collect(self.gameObject());
    if (Rigidbody* rb = self.attachedRigidbody(); rb && &rb->gameObject() != &self.gameObject())
        collect(rb->gameObject());
    for (auto& r : comps)
        if (Component* c = r.get(); c && c->isActiveAndEnabled()) fn(*c);
}

// Collects the answer of one contactPairTest in `touching`. Points with a positive distance are
// still apart and do not count, so a trigger needs real contact, without the slop allowed for
// collisions.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    bool touching = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override {
        if (cp.getDistance() <= 0.0f) touching = true;
        return 0;
    }
};

}  // namespace

// ------------------------------------------------------------------ filter

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    // Bullet asks this when two bounding boxes begin to overlap and keeps the pair afterwards. A
    // change of group, layer or of whether a body has colliders therefore takes effect once the
    // object is removed and added again. Group and mask must agree in both directions.
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    int layer0, layer1;
    if (queryWorld) {
        auto* a = static_cast<const ColliderRecord*>(o0->getUserPointer());
        auto* b = static_cast<const ColliderRecord*>(o1->getUserPointer());
        // A trigger hears about something only when one side moves with a body, and never
        // about its own body's colliders.
        if (!a || !b || !(a->trigger || b->trigger)) return false;
        // Two static colliders both have a null owner. They are turned away here, before the next
        // test compares owners.
        if (!a->owner && !b->owner) return false;
        if (a->owner == b->owner) return false;
        layer0 = a->layer;
        layer1 = b->layer;
    } else {
        // In the simulation a body is filtered by the layer of its own object, whatever the layers
        // of its child colliders, and a static collider by its own layer. A body without children
        // has nothing but the placeholder shape, so it is kept from pairing with anything.
        auto layerOf = [](const btCollisionObject* o, bool& empty) {
            if (o->getUserIndex() == kBodyRecord) {
                auto* b = static_cast<const BodyRecord*>(o->getUserPointer());
                empty = b->children.empty();
                return b->layer;
            }
            empty = false;
            return static_cast<const ColliderRecord*>(o->getUserPointer())->layer;
        };
        bool empty0, empty1;
        layer0 = layerOf(o0, empty0);
        layer1 = layerOf(o1, empty1);
        if (empty0 || empty1) return false;
    }
    return layers->Collides(layer0, layer1);
}

// ------------------------------------------------------------------ set-up

PhysicsWorld::Impl::Impl(const Layers& layers) {
    // The filters need the layer table before any object enters a world, because Bullet calls them
    // as pairs form. The pair caches keep plain pointers to these members.
    dynamicsFilter.layers = &layers;
    queryFilter.layers = &layers;
    queryFilter.queryWorld = true;
    dynamics.getPairCache()->setOverlapFilterCallback(&dynamicsFilter);
    query.getPairCache()->setOverlapFilterCallback(&queryFilter);
}

PhysicsWorld::Impl::~Impl() {
    // The records own the Bullet objects but the worlds point at them, so each object leaves its
    // world before its record is freed. Bodies that are out of the world are skipped.
    for (auto& b : bodies)
        if (b->inWorld) dynamics.removeRigidBody(b->rigid.get());
    for (auto& c : colliders) {
        if (c->staticObject) dynamics.removeCollisionObject(c->staticObject.get());
        query.removeCollisionObject(c->queryObject.get());
    }
}

// The user index tells which record type the untyped user pointer holds; it must be checked before
// the cast.
ColliderRecord* PhysicsWorld::Impl::FindCollider(const btCollisionObject* o) const {
    if (!o || o->getUserIndex() != kColliderRecord) return nullptr;
    return static_cast<ColliderRecord*>(o->getUserPointer());
}

BodyRecord* PhysicsWorld::Impl::FindBody(const btCollisionObject* o) const {
    if (!o || o->getUserIndex() != kBodyRecord) return nullptr;
    return static_cast<BodyRecord*>(o->getUserPointer());
}

PhysicsWorld::PhysicsWorld(Machine& machine)
    : machine_(machine), impl_(std::make_unique<Impl>(machine.content().layers())) {
    impl_->dynamics.setGravity(ToBt(gravity_));
}

PhysicsWorld::~PhysicsWorld() {
    // Components unregister as their scenes go; anything left is only detached here.
    for (auto& c : impl_->colliders) PhysicsAccess::Record(*c->collider) = nullptr;
    for (auto& b : impl_->bodies) PhysicsAccess::Record(*b->body) = nullptr;
}

void PhysicsWorld::setGravity(const Vec3& g) {
    // A NaN or infinite gravity is ignored and the old value stays, since it would spread into the
    // velocity of each falling body.
    if (!Finite(g)) return;
    gravity_ = g;
    impl_->dynamics.setGravity(ToBt(g));
    for (auto& b : impl_->bodies)
        if (b->body->useGravity() && !b->kinematic) b->rigid->setGravity(ToBt(g));
}

size_t PhysicsWorld::colliderCount() const {
    return impl_->colliders.size();
}

size_t PhysicsWorld::bodyCount() const {
    return impl_->bodies.size();
}

std::vector<Collider*> PhysicsWorld::StaticColliders() const {
    // Answers from the records as they were last synced; it does not look at the components'
    // current trigger flags or parents.
    std::vector<Collider*> out;
    for (auto& c : impl_->colliders)
        if (!c->trigger && !c->owner) out.push_back(c->collider);
    return out;
}

// ------------------------------------------------------------------ records

namespace {

// Walks from the collider's own object towards the root and returns the nearest live body: with
// bodies on both an arm and the character's root, a collider on the hand belongs to the arm. The
// `bodyHosts` table lets objects without a body be passed without scanning their components. Null
// means the collider is static.
BodyRecord* ResolveOwner(PhysicsWorld::Impl& w, Collider& c) {
    for (Transform* t = &c.transform(); t; t = t->parent()) {
        GameObject& o = t->gameObject();
        auto host = w.bodyHosts.find(&o);
        if (host == w.bodyHosts.end()) continue;  // no registered body here
        if (host->second.count == 1) {
            // The object's one body with a record; a destroyed one owns nothing.
            if (BodyRecord* r = host->second.only; !r->body->isDestroyed()) return r;
            continue;
        }
        // With several bodies on one object, the first live one in component order that has a
        // record wins.
        for (auto& comp : o.components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && !rb->isDestroyed())
                if (BodyRecord* r = PhysicsAccess::Record(*rb)) return r;
    }
    return nullptr;
}

// Reads where the collider is now; false if its pose is not finite (it keeps the last one).
bool ReadPose(Collider& c, Vec3& position, Quat& rotation, Vec3& scale) {
    // The outputs are written together after the checks, so a failed read leaves the caller's old
    // values whole rather than half replaced.
    Transform& t = c.transform();
    Vec3 p = t.TransformPoint(c.center);
    Quat q = t.rotation();
    Vec3 s = t.lossyScale();
    if (!Finite(p) || !Finite(q) || !Finite(s)) return false;
    position = p;
    rotation = q;
    scale = s;
    return true;
}

BodyRecord* OwnerOf(PhysicsWorld::Impl& w, ColliderRecord& r) {
    // Marks the owner as resolved for the current set of bodies but does not store it. The caller
    // has to compare the result with r.owner and move the collider if they differ, or the record
    // would pass as up to date with the wrong owner.
    r.ownerEpoch = w.ownerEpoch;
    return ResolveOwner(w, *r.collider);
}

// Reads a record's pose, remembering what it was read from when it could be read.
bool ReadPose(ColliderRecord& r, Vec3& position, Quat& rotation, Vec3& scale) {
    Collider& c = *r.collider;
    // The stamp is stored after a successful read only. A non-finite pose leaves the old stamp in
    // place, so later syncs try again and the collider recovers once its pose is finite.
    uint64_t stamp = c.transform().worldStamp();
    if (!ReadPose(c, position, rotation, scale)) return false;
    r.poseRead = true;
    r.poseStamp = stamp;
    r.poseCentre = c.center;
    return true;
}

void SetPose(ColliderRecord& r, const Vec3& position, const Quat& rotation) {
    // The serial grows on an exact change of pose and not otherwise; ChildSerials relies on this
    // to notice that a child moved.
    if (position == r.position && rotation == r.rotation) return;
    r.position = position;
    r.rotation = rotation;
    ++r.poseSerial;
}

// Copies the component's settings to the Bullet body. Inertia and the sweep sizes come from the
// current collision shape, so this has to run again after the shape is replaced, as
// RebuildCompound does.
void ApplyBodySettings(PhysicsWorld::Impl& w, BodyRecord& b, const Vec3& gravity) {
    Rigidbody& rb = *b.body;
    btRigidBody& r = *b.rigid;
    // Both flags are cleared first so that a body switching between kinematic and dynamic does not
    // keep the old kind.
    int flags = r.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (b.kinematic) {
        r.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        r.setMassProps(0.0f, btVector3(0, 0, 0));
    } else {
        r.setCollisionFlags(flags);
        btVector3 inertia(0, 0, 0);
        // Bullet takes a mass of zero to mean immovable, so a dynamic body gets at least a tiny
        // mass.
        float mass = std::max(rb.mass(), 1e-4f);
        r.getCollisionShape()->calculateLocalInertia(mass, inertia);
        r.setMassProps(mass, inertia);
    }
    r.updateInertiaTensor();
    r.setDamping(BulletDamping(rb.drag()), BulletDamping(rb.angularDrag()));
    r.setLinearFactor(LinearFactor(rb.constraints()));
    r.setAngularFactor(AngularFactor(rb.constraints()));
    if (rb.useGravity() && !b.kinematic) {
        r.setFlags(r.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        r.setGravity(ToBt(gravity));
    } else {
        // The flag matters as well as the zero vector: without it Bullet would hand the world's
        // gravity to the body when it is added or when the world's gravity changes.
        r.setFlags(r.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        r.setGravity(btVector3(0, 0, 0));
    }
    r.setActivationState(DISABLE_DEACTIVATION);  // no sleeping: a set velocity always acts
    // A Bullet body has one friction and one bounciness, so those of its earliest registered solid
    // collider stand for the whole compound.
    if (!b.children.empty()) {
        Collider& first = *b.children.front()->collider;
        r.setFriction(first.friction);
        r.setRestitution(first.bounciness);
    }
    // Small fast bodies (grenades) must not pass through walls between steps.
    btVector3 lo, hi;
    r.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 ext = (hi - lo) * 0.5f;
    float smallest = std::min({ext.x(), ext.y(), ext.z()});
    // The sweep starts once a step moves the body further than its smallest half size. With half
    // sizes (0.05, 0.05, 0.1) the threshold is 0.05 and the swept sphere has radius 0.04, small
    // enough to stay inside the body. A threshold of zero turns the sweep off, as for kinematic
    // bodies.
    if (!b.kinematic && smallest > 0.0f) {
        r.setCcdMotionThreshold(smallest);
        r.setCcdSweptSphereRadius(smallest * 0.8f);
    } else {
        r.setCcdMotionThreshold(0.0f);
    }
    static_cast<void>(w);
}

// Kinematic bodies follow their transforms whatever they hit, so pairs with static or other
// kinematic objects would have no effect and are left out.
int BodyMask(const BodyRecord& b) {
    return b.kinematic ? kDynamicGroup : (kStaticGroup | kKinematicGroup | kDynamicGroup);
}

void AddBody(PhysicsWorld::Impl& w, BodyRecord& b) {
    // `inWorld` guards against adding a body twice, and lets callers remove a body, change it and
    // put it back only if it was in before.
    if (b.inWorld) return;
    w.dynamics.addRigidBody(b.rigid.get(), PhysicsWorld::Impl::GroupOf(b), BodyMask(b));
    b.inWorld = true;
}

void RemoveBody(PhysicsWorld::Impl& w, BodyRecord& b) {
    if (!b.inWorld) return;
    w.dynamics.removeRigidBody(b.rigid.get());
    b.inWorld = false;
}

btTransform BodyPoseFromTransform(const BodyRecord& b) {
    Transform& t = b.body->transform();
    return ToBt(t.position(), t.rotation());
}

// Builds one compound from the poses in the child records, which therefore need to be current. The
// body leaves the world while its shape changes; coming back drops old contacts and has its pairs
// filtered again, which is how a body that just got its first collider begins to collide.
void RebuildCompound(PhysicsWorld::Impl& w, BodyRecord& b, const Vec3& gravity) {
    bool wasIn = b.inWorld;
    RemoveBody(w, b);
    btTransform inverse = BodyPoseFromTransform(b).inverse();
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
    b.childPoses.clear();
    for (ColliderRecord* c : b.children) {
        // Child poses are relative to the body's transform: a body at (1, 0, 0) without rotation
        // and a child at (1, 2, 0) give an offset of (0, 2, 0). The centre of mass thus stays at
        // the object's origin wherever the colliders sit.
        btTransform rel = inverse * ToBt(c->position, c->rotation);
        compound->addChildShape(rel, c->shape.get());
        b.childPoses.push_back(rel);
    }
    // The body is pointed at the new shape before the old compound is freed by the assignment that
    // follows.
    b.rigid->setCollisionShape(b.children.empty() ? static_cast<btCollisionShape*>(&w.placeholder)
                                                  : compound.get());
    b.compound = std::move(compound);
    ApplyBodySettings(w, b, gravity);
    b.compoundDirty = false;
    if (wasIn) AddBody(w, b);
}

// Puts a collider into the query world. Solid colliders accept nothing but triggers there, so two
// solids do not form a pair in this world; their contacts come from the simulation. The group is
// read from the owner, so `trigger` and `owner` must be set first.
void AddQueryObject(PhysicsWorld::Impl& w, ColliderRecord& c) {
    int group = c.trigger ? kTriggerGroup
                : c.owner ? PhysicsWorld::Impl::GroupOf(*c.owner)
                          : kStaticGroup;
    int mask = c.trigger ? (kStaticGroup | kKinematicGroup | kDynamicGroup | kTriggerGroup)
                         : kTriggerGroup;
    c.queryObject->setCollisionShape(c.shape.get());
    c.queryObject->setWorldTransform(ToBt(c.position, c.rotation));
    w.query.addCollisionObject(c.queryObject.get(), group, mask);
}

// Gives a collider its part in the simulation: none for a trigger, a compound child when it has a
// body, otherwise a static object of its own. A collider already placed must go through Unplace
// first, or it would be entered twice.
void Place(PhysicsWorld::Impl& w, ColliderRecord& c) {
    if (c.trigger) {
        c.placement = Placement::None;
    } else if (c.owner) {
        auto& kids = c.owner->children;
        // Children stay sorted by registration number, so 5 goes between 3 and 7 no matter when it
        // is placed. The compound is built in this order, which lets ChildAt turn Bullet's child
        // index into a record.
        auto at = std::lower_bound(kids.begin(), kids.end(), c.seq,
                                   [](const ColliderRecord* r, uint64_t s) { return r->seq < s; });
        kids.insert(at, &c);
        // Marked rather than rebuilt, so that placing many colliders on one body costs a single
        // rebuild at the next sync.
        c.owner->compoundDirty = true;
        c.placement = Placement::Body;
    } else {
        c.staticObject = std::make_unique<btCollisionObject>();
        c.staticObject->setCollisionShape(c.shape.get());
        c.staticObject->setWorldTransform(ToBt(c.position, c.rotation));
        c.staticObject->setUserPointer(&c);
        c.staticObject->setUserIndex(kColliderRecord);
        c.staticObject->setFriction(c.collider->friction);
        c.staticObject->setRestitution(c.collider->bounciness);
        w.dynamics.addCollisionObject(c.staticObject.get(), kStaticGroup, kDynamicGroup);
        c.placement = Placement::Static;
    }
}

// Undoes Place. It works from the recorded placement and owner, so it must run before `owner` is
// changed and before the collider's shape is replaced or freed.
void Unplace(PhysicsWorld::Impl& w, ColliderRecord& c, const Vec3& gravity) {
    if (c.placement == Placement::Static) {
        w.dynamics.removeCollisionObject(c.staticObject.get());
        c.staticObject.reset();
    } else if (c.placement == Placement::Body && c.owner) {
        std::erase(c.owner->children, &c);
        // The compound holds the shape by pointer: let go of it now.
        RebuildCompound(w, *c.owner, gravity);
    }
    c.placement = Placement::None;
}

// Found once at registration, so that SameShape can cast without a type lookup for each collider
// at each sync.
ShapeClass ShapeClassOf(const Collider& c) {
    if (dynamic_cast<const BoxCollider*>(&c)) return ShapeClass::Box;
    if (dynamic_cast<const SphereCollider*>(&c)) return ShapeClass::Sphere;
    if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeClass::Capsule;
    return ShapeClass::Other;
}

}  // namespace

// Registering twice does nothing. The order of the steps matters: the pose supplies the scale for
// the shape, and the owner decides both the query group and the placement.
void PhysicsWorld::Register(Collider& collider) {
    if (PhysicsAccess::Record(collider)) return;
    auto& w = *impl_;
    auto rec = std::make_unique<ColliderRecord>();
    ColliderRecord& c = *rec;
    c.collider = &collider;
    c.seq = w.nextSeq++;
    c.transform = &collider.transform();
    c.object = &collider.gameObject();
    c.shapeClass = ShapeClassOf(collider);
    c.params = collider.shapeParams();
    ReadPose(c, c.position, c.rotation, c.scale);
    // Keeps the layer within 0 to 31; a layer of 35 would become 3.
    c.layer = collider.gameObject().layer() & 31;
    c.trigger = collider.isTrigger;
    c.owner = OwnerOf(w, c);
    c.shape = MakeShape(c.params, c.scale);
    c.queryObject = std::make_unique<btCollisionObject>();
    c.queryObject->setUserPointer(&c);
    c.queryObject->setUserIndex(kColliderRecord);
    PhysicsAccess::Record(collider) = &c;
    // Moving the unique_ptr does not move the record, so `c` and the pointers to it held by Bullet
    // and the component stay valid.
    w.colliders.push_back(std::move(rec));
    AddQueryObject(w, c);
    Place(w, c);
    dirty_ = true;
}

void PhysicsWorld::Unregister(Collider& collider) {
    ColliderRecord* c = PhysicsAccess::Record(collider);
    if (!c) return;
    auto& w = *impl_;
    // The collider leaves both worlds before its record, which owns the shape and the Bullet
    // objects, is freed. Its pairs from the last step stay in `w.pairs`, so the next step ends
    // them with an exit if both colliders still exist.
    Unplace(w, *c, gravity_);
    w.query.removeCollisionObject(c->queryObject.get());
    PhysicsAccess::Record(collider) = nullptr;
    std::erase_if(w.colliders, [c](const auto& p) { return p.get() == c; });
}

void PhysicsWorld::Register(Rigidbody& body) {
    if (PhysicsAccess::Record(body)) return;
    auto& w = *impl_;
    auto rec = std::make_unique<BodyRecord>();
    BodyRecord& b = *rec;
    b.body = &body;
    b.seq = w.nextSeq++;
    b.kinematic = body.isKinematic();
    b.layer = body.gameObject().layer() & 31;
    // There is no motion state: Step copies poses in and out itself. The mass of 1 and the
    // placeholder shape last until RebuildCompound sets the real ones.
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &w.placeholder);
    b.rigid = std::make_unique<btRigidBody>(info);
    b.rigid->setUserPointer(&b);
    b.rigid->setUserIndex(kBodyRecord);
    Transform& t = body.transform();
    Vec3 p = t.position();
    Quat q = t.rotation();
    // A body needs a finite pose to start from; the origin stands in until the transform gives a
    // usable one.
    if (!Finite(p) || !Finite(q)) {
        p = vec3::zero;
        q = kIdentity;
    }
    b.rigid->setWorldTransform(ToBt(p, q));
    // With both poses equal Bullet sees no motion on the first step, instead of a jump from a
    // default pose.
    b.rigid->setInterpolationWorldTransform(b.rigid->getWorldTransform());
    b.lastPosition = p;
    b.lastRotation = q;
    PhysicsAccess::Record(body) = &b;
    w.bodies.push_back(std::move(rec));
    // The host entry and the new epoch must be in place before the loop below, since OwnerOf looks
    // up the one and records the other.
    if (auto& host = w.bodyHosts[&body.gameObject()]; ++host.count == 1) host.only = &b;
    ++w.ownerEpoch;
    // Colliders already there below this object now move with it.
    for (auto& c : w.colliders) {
        if (OwnerOf(w, *c) != &b) continue;
        // A collider may have been static or part of a body further up. It is taken out under its
        // old owner first, then entered again under this one.
        Unplace(w, *c, gravity_);
        w.query.removeCollisionObject(c->queryObject.get());
        c->owner = &b;
        AddQueryObject(w, *c);
        Place(w, *c);
    }
    RebuildCompound(w, b, gravity_);
    if (!b.kinematic) {
        // Velocities set while the body had no record wait in the component and are handed over
        // here. A kinematic body gets none, as its motion comes from its transform.
        b.rigid->setLinearVelocity(ToBt(PhysicsAccess::StoredVelocity(body)));
        b.rigid->setAngularVelocity(ToBt(PhysicsAccess::StoredAngularVelocity(body)));
    }
    AddBody(w, b);
    dirty_ = true;
}

void PhysicsWorld::Unregister(Rigidbody& body) {
    BodyRecord* b = PhysicsAccess::Record(body);
    if (!b) return;
    auto& w = *impl_;
    RemoveBody(w, *b);
    // A body taken out of the world stops; it starts at rest when it comes back.
    PhysicsAccess::StoredVelocity(body) = vec3::zero;
    PhysicsAccess::StoredAngularVelocity(body) = vec3::zero;
    PhysicsAccess::Record(body) = nullptr;
    // Keeps the table exact: the entry goes with the last body on the object, and when two become
    // one `only` is pointed at the one left. The body being removed is still in `w.bodies` at this
    // point, so it has to be skipped.
    if (auto host = w.bodyHosts.find(&body.gameObject()); host != w.bodyHosts.end()) {
        if (--host->second.count == 0) {
            w.bodyHosts.erase(host);
        } else if (host->second.count == 1) {
            host->second.only = nullptr;
            for (auto& other : w.bodies)
                if (other.get() != b && &other->body->gameObject() == &body.gameObject())
                    host->second.only = other.get();
        }
    }
    ++w.ownerEpoch;
    std::vector<ColliderRecord*> orphans;
    // Triggers are collected as well: they are not compound children, but their owner is this body
    // too.
    for (auto& c : w.colliders)
        if (c->owner == b) orphans.push_back(c.get());
    b->children.clear();
    b->rigid->setCollisionShape(&w.placeholder);
    for (ColliderRecord* c : orphans) {
        // Clearing the placement by hand avoids Unplace, which would rebuild the departing body's
        // compound once per collider. Each collider then goes to the next body up the hierarchy or
        // becomes static.
        c->placement = Placement::None;
        w.query.removeCollisionObject(c->queryObject.get());
        c->owner = OwnerOf(w, *c);
        AddQueryObject(w, *c);
        Place(w, *c);
    }
    // Freed last, once no collider names this body as its owner.
    std::erase_if(w.bodies, [b](const auto& p) { return p.get() == b; });
    dirty_ = true;
}

// Applies changed settings to a registered body. Group and mask are fixed when a body enters the
// world, so a switch between kinematic and dynamic needs it taken out and added again. Without a
// record there is nothing to do, as Register reads the settings afresh.
void PhysicsWorld::Reconfigure(Rigidbody& body) {
    BodyRecord* b = PhysicsAccess::Record(body);
    if (!b) return;
    auto& w = *impl_;
    bool wasIn = b->inWorld;
    RemoveBody(w, *b);
    if (b->kinematic != body.isKinematic()) {
        b->kinematic = body.isKinematic();
        // A body that changes kind starts from rest, and equal poses keep Bullet from reading an
        // old difference between them as motion.
        b->rigid->setLinearVelocity(btVector3(0, 0, 0));
        b->rigid->setAngularVelocity(btVector3(0, 0, 0));
        b->rigid->setInterpolationWorldTransform(b->rigid->getWorldTransform());
    }
    ApplyBodySettings(w, *b, gravity_);
    if (wasIn) AddBody(w, *b);
}

// ------------------------------------------------------------------ sync

namespace {

// The parameters were read from this collider's shapeParams(), so of each class only the fields
// it fills from the component can differ.
inline bool SameShape(const ColliderRecord& c) {
    const ColliderShapeParams& p = c.params;
    switch (c.shapeClass) {
        case ShapeClass::Box:
            return static_cast<const BoxCollider&>(*c.collider).size == p.size;
        case ShapeClass::Sphere:
            return static_cast<const SphereCollider&>(*c.collider).radius == p.radius;
        case ShapeClass::Capsule: {
            const auto& k = static_cast<const CapsuleCollider&>(*c.collider);
            return k.radius == p.radius && k.height == p.height && k.direction == p.direction;
        }
        case ShapeClass::Other:
            break;
    }
    return c.collider->shapeParams() == p;
}

// Nothing the full refresh below looks at has changed since the record was last brought up to
// date: the pose was read at the transform's current stamp with the current centre, no body came
// or went, and the shape, trigger flag and layer are as recorded. Every sync asks it of every
// collider, so it is inlined there.
[[gnu::always_inline]] inline bool Unchanged(const PhysicsWorld::Impl& w, const ColliderRecord& c) {
    const Collider& col = *c.collider;
    return c.poseRead && c.ownerEpoch == w.ownerEpoch && col.isTrigger == c.trigger &&
           (c.object->layer() & 31) == c.layer && col.center == c.poseCentre &&
           c.transform->worldStamp() == c.poseStamp && SameShape(c);
}

// Brings one collider up to date in one of two ways. A new shape, owner, trigger flag or layer
// takes it out of both worlds and enters it again, since those decide its pairs; a mere move
// updates its bounding boxes in place.
void RefreshCollider(PhysicsWorld::Impl& w, ColliderRecord& c, const Vec3& gravity, Log& log) {
    if (Unchanged(w, c)) return;
    Collider& col = *c.collider;
    Vec3 position = c.position, scale = c.scale;
    Quat rotation = c.rotation;
    // The pose is read again only when the transform or the centre changed since it was read;
    // the owner is looked for again only when the pose or the set of bodies changed.
    bool poseKnown =
        c.poseRead && col.transform().worldStamp() == c.poseStamp && col.center == c.poseCentre;
    if (!poseKnown && !ReadPose(c, position, rotation, scale) && !c.warnedPose) {
        // Warned once per record, as the bad pose would otherwise be reported at each sync.
        c.warnedPose = true;
        log.Warningf("PhysicsWorld.Sync: \"{}\" has a non-finite pose; its collider stays put",
                     col.gameObject().name());
    }
    ColliderShapeParams params = col.shapeParams();
    int layer = col.gameObject().layer() & 31;
    bool trigger = col.isTrigger;
    BodyRecord* owner = poseKnown && c.ownerEpoch == w.ownerEpoch ? c.owner : OwnerOf(w, c);

    bool shapeChanged = !(params == c.params) || scale != c.scale;
    if (shapeChanged || owner != c.owner || trigger != c.trigger || layer != c.layer) {
        // Both worlds let go of the old shape here, before MakeShape's result replaces and frees
        // it. Unplace also still needs the old owner.
        Unplace(w, c, gravity);
        w.query.removeCollisionObject(c.queryObject.get());
        if (shapeChanged) {
            c.params = params;
            c.scale = scale;
            c.shape = MakeShape(params, scale);
        }
        c.owner = owner;
        c.trigger = trigger;
        c.layer = layer;
        SetPose(c, position, rotation);
        AddQueryObject(w, c);
        Place(w, c);
        return;
    }
    // The transform's stamp can change while the pose ends up the same, in which case nothing has
    // to move.
    if (position == c.position && rotation == c.rotation) return;
    SetPose(c, position, rotation);
    btTransform pose = ToBt(position, rotation);
    c.queryObject->setWorldTransform(pose);
    w.query.updateSingleAabb(c.queryObject.get());
    // A body's child moves just its query object here. Whether the compound must change depends on
    // its pose relative to the body, which RefitCompound checks later in the sync.
    if (c.placement == Placement::Static) {
        c.staticObject->setWorldTransform(pose);
        w.dynamics.updateSingleAabb(c.staticObject.get());
    }
}

// A body destroyed but not yet gone owns nothing from now on.
void NoteDestroyedBodies(PhysicsWorld::Impl& w) {
    // Raising the epoch makes each collider look for its owner again. `destroyNoted` limits this
    // to once per body, or a body waiting to go would force that search at each sync.
    for (auto& b : w.bodies)
        if (!b->destroyNoted && b->body->isDestroyed()) {
            b->destroyNoted = true;
            ++w.ownerEpoch;
        }
}

bool ChildPosesChanged(const BodyRecord& b) {
    if (b.childPoses.size() != b.children.size()) return true;
    // Compared with a tolerance because relative poses worked out from moving world poses wobble
    // by rounding, and exact equality would rebuild the compound of a moving body again and again.
    // The comparison is with the poses of the last rebuild, so a slow drift adds up and is caught
    // in the end.
    btTransform inverse = BodyPoseFromTransform(b).inverse();
    for (size_t i = 0; i < b.children.size(); ++i) {
        const ColliderRecord& c = *b.children[i];
        if (!Near(inverse * ToBt(c.position, c.rotation), b.childPoses[i])) return true;
    }
    return false;
}

uint64_t ChildSerials(const BodyRecord& b) {
    // Serials only grow, so for the same children the sum changes when one moves: 4 + 7 = 11
    // becomes 12. A collider added to the list is signalled by `compoundDirty` instead.
    uint64_t sum = 0;
    for (const ColliderRecord* c : b.children) sum += c->poseSerial;
    return sum;
}

// The compound still fits when neither the body nor a child moved since it last did.
void RefitCompound(PhysicsWorld::Impl& w, BodyRecord& b, const Vec3& gravity) {
    uint64_t stamp = b.body->transform().worldStamp();
    uint64_t serials = ChildSerials(b);
    if (!b.compoundDirty && b.fitStamp != 0 && stamp == b.fitStamp && serials == b.fitChildSerials)
        return;
    if (b.compoundDirty || ChildPosesChanged(b)) RebuildCompound(w, b, gravity);
    // Recorded even when no rebuild was needed. A body that carries its children along changes its
    // stamp, passes the pose comparison, and can take the quick exit next time if it rests. A
    // `fitStamp` of 0 stands for never fitted.
    b.fitStamp = stamp;
    b.fitChildSerials = serials;
}

}  // namespace

// The order matters: destroyed bodies raise the epoch, so colliders find new owners in the same
// pass, and compounds are fitted after the colliders' poses and owners are settled.
void PhysicsWorld::SyncTransforms() {
    auto& w = *impl_;
    NoteDestroyedBodies(w);
    for (size_t i = 0; i < w.colliders.size(); ++i)
        if (!Unchanged(w, *w.colliders[i]))
            RefreshCollider(w, *w.colliders[i], gravity_, machine_.log());
    for (auto& b : w.bodies) {
        int layer = b->body->gameObject().layer() & 31;
        if (layer != b->layer) {
            // Pairs are filtered when they form: re-enter to be filtered again.
            b->layer = layer;
            RemoveBody(w, *b);
            AddBody(w, *b);
        }
        RefitCompound(w, *b, gravity_);
    }
    dirty_ = false;
}

void PhysicsWorld::SyncIfDirty() {
    // Registering a component or removing a body raises the flag. Step does not depend on it and
    // syncs each time.
    if (dirty_) SyncTransforms();
}

// ------------------------------------------------------------------ step

namespace {

struct ContactData {
    std::vector<ContactPoint> points;  // normals from b towards a
};

using Pair = PhysicsWorld::Impl::Pair;

/// What touches at one step: pairs sorted by key, each with its contact points (collision pairs).
struct Touches {
    std::vector<Pair> pairs;
    std::vector<ContactData> contacts;  // parallel to pairs
};

enum class Phase { Enter, Stay, Exit };

// One callback to deliver. The pair holds references, so an event can outlive its colliders;
// `data` is empty for exits and for triggers.
struct PairEvent {
    Phase phase;
    Pair pair;
    ContactData data;
};

// Children and compound parts share one order, so the index fits directly. An index outside the
// list falls back to the first child, and null is returned for a body without children.
ColliderRecord* ChildAt(BodyRecord& b, int index) {
    if (b.children.empty()) return nullptr;
    if (index >= 0 && index < static_cast<int>(b.children.size())) return b.children[index];
    return b.children.front();
}

// The linear velocity of the owning body, without any share from its spin; a collider with no body
// counts as standing still.
Vec3 VelocityOf(const ColliderRecord& c) {
    if (!c.owner) return vec3::zero;
    return FromBt(c.owner->rigid->getLinearVelocity());
}

// Bodies take their transforms: kinematic ones follow them, dynamic ones moved by code jump.
void PushBodyPoses(PhysicsWorld::Impl& w) {
    for (auto& bp : w.bodies) {
        BodyRecord& b = *bp;
        Transform& t = b.body->transform();
        // Requested moves go through the transform first, so that the pose read next already
        // includes them.
        if (b.hasMove) t.setPosition(b.movePosition);
        if (b.hasTurn) t.setRotation(b.moveRotation);
        Vec3 p = t.position();
        Quat q = t.rotation();
        if (!Finite(p) || !Finite(q)) {
            // A non-finite pose must not reach the solver, so the last good one is used instead.
            p = b.lastPosition;
            q = b.lastRotation;
        }
        btRigidBody& r = *b.rigid;
        if (b.kinematic) {
            // The previous pose stays as the interpolation pose, so Bullet sees the motion.
            r.setWorldTransform(ToBt(p, q));
        } else {
            // When the transform still holds what was last written, Bullet's own pose is left
            // alone, so rounding from the trip through the transform does not build up. A real
            // move sets both poses, making it a jump and not a fast motion.
            if (b.hasMove || b.hasTurn || !Near(p, b.lastPosition) || !Near(q, b.lastRotation)) {
                r.setWorldTransform(ToBt(p, q));
                r.setInterpolationWorldTransform(r.getWorldTransform());
            }
            // Code may have set a velocity along a frozen axis. With Y frozen, (3, 2, 0) becomes
            // (3, 0, 0) before the step can move the body.
            r.setLinearVelocity(r.getLinearVelocity() * r.getLinearFactor());
            r.setAngularVelocity(r.getAngularVelocity() * r.getAngularFactor());
        }
        b.hasMove = b.hasTurn = false;
        b.lastPosition = p;
        b.lastRotation = q;
    }
}

// Dynamic bodies write back; their colliders follow in the query world.
void PullBodyPoses(PhysicsWorld::Impl& w, const Vec3& gravity, Log& log) {
    for (auto& bp : w.bodies) {
        BodyRecord& b = *bp;
        if (b.kinematic) continue;
        const btTransform& pose = b.rigid->getWorldTransform();
        Transform& t = b.body->transform();
        t.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
        // Read back from the transform instead of copied from Bullet, because the conversion
        // through parents can round. The next PushBodyPoses compares with exactly what the
        // transform returns.
        b.lastPosition = t.position();
        b.lastRotation = t.rotation();
    }
    // Runs after the bodies are written, as a collider's world pose follows from its body's
    // transform. CollectTouches needs these query poses to test triggers where the bodies are now.
    for (size_t i = 0; i < w.colliders.size(); ++i) {
        ColliderRecord& c = *w.colliders[i];
        if (c.owner && !c.owner->kinematic) RefreshCollider(w, c, gravity, log);
    }
}

// Trigger overlaps from the query world and contacts from the simulation's manifolds, sorted by
// pair key, duplicate keys from several manifolds merged.
Touches CollectTouches(PhysicsWorld::Impl& w) {
    std::vector<Pair> now;
    std::vector<ContactData> contacts;  // parallel to `now`
    // The broad phase gives pairs whose boxes overlap; contactPairTest then checks the actual
    // shapes.
    w.query.computeOverlappingPairs();
    btBroadphasePairArray& overlaps = w.query.getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < overlaps.size(); ++i) {
        auto* oa = static_cast<btCollisionObject*>(overlaps[i].m_pProxy0->m_clientObject);
        auto* ob = static_cast<btCollisionObject*>(overlaps[i].m_pProxy1->m_clientObject);
        ColliderRecord* a = w.FindCollider(oa);
        ColliderRecord* b = w.FindCollider(ob);
        if (!a || !b) continue;
        OverlapCallback cb;
        w.query.contactPairTest(oa, ob, cb);
        if (!cb.touching) continue;
        // The lower number comes first, so a pair has the same key at each step whichever way
        // round Bullet lists it.
        if (a->seq > b->seq) std::swap(a, b);
        now.push_back(
            {true, a->seq, b->seq, Ref<Collider>(a->collider), Ref<Collider>(b->collider)});
        contacts.emplace_back();
    }
    auto side = [&](const btCollisionObject* o, int index) -> ColliderRecord* {
        if (ColliderRecord* c = w.FindCollider(o)) return c;
        if (BodyRecord* b = w.FindBody(o)) return ChildAt(*b, index);
        return nullptr;
    };
    int manifolds = w.dynamicsDispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = w.dynamicsDispatcher.getManifoldByIndexInternal(i);
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            // Bullet keeps points that are slightly apart. The small allowance stops a resting
            // body from flickering between touching and not touching.
            if (pt.getDistance() > kContactSlop) continue;
            // A compound's points name the child they touch.
            ColliderRecord* a = side(m->getBody0(), pt.m_index0);
            ColliderRecord* b = side(m->getBody1(), pt.m_index1);
            if (!a || !b || a == b) continue;
            ContactPoint cp{FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f),
                            FromBt(pt.m_normalWorldOnB), pt.getDistance()};
            // The normal must keep pointing from b towards a. If a has number 9, b has 4 and the
            // normal is (0, 1, 0), the sides swap and it becomes (0, -1, 0).
            if (a->seq > b->seq) {
                std::swap(a, b);
                cp.normal = -cp.normal;
            }
            now.push_back(
                {false, a->seq, b->seq, Ref<Collider>(a->collider), Ref<Collider>(b->collider)});
            contacts.push_back({{cp}});
        }
    }
    // Indices are sorted instead of the pairs, so each pair stays matched with its contacts.
    std::vector<size_t> order(now.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return now[x] < now[y]; });
    Touches out;
    for (size_t i : order) {
        // Each contact point was entered as a pair of its own, so a box resting on four corners
        // gives four equal keys that become one pair with four points. The order of the points
        // within a pair is not fixed.
        if (!out.pairs.empty() && out.pairs.back().SameKey(now[i])) {
            auto& pts = out.contacts.back().points;
            pts.insert(pts.end(), contacts[i].points.begin(), contacts[i].points.end());
            continue;
        }
        out.pairs.push_back(now[i]);
        out.contacts.push_back(std::move(contacts[i]));
    }
    return out;
}

// Enter, stay and exit events from the pairs of the last step and of this one (both sorted).
std::vector<PairEvent> DiffPairs(const std::vector<Pair>& before, const Touches& current) {
    // Walks both sorted lists side by side. With A and B before and B and C now, the result is
    // exit A, stay B, enter C, stay C. Exits come from the old list and carry no contact points.
    std::vector<PairEvent> events;
    const auto& now = current.pairs;
    size_t i = 0, j = 0;
    while (i < before.size() || j < now.size()) {
        if (j == now.size() || (i < before.size() && before[i] < now[j])) {
            events.push_back({Phase::Exit, before[i], {}});
            ++i;
        } else if (i == before.size() || now[j] < before[i]) {
            // Stay comes every step the pair touches, the first one included.
            events.push_back({Phase::Enter, now[j], current.contacts[j]});
            events.push_back({Phase::Stay, now[j], current.contacts[j]});
            ++j;
        } else {
            events.push_back({Phase::Stay, now[j], current.contacts[j]});
            ++i;
            ++j;
        }
    }
    return events;
}

void TellTrigger(const PairEvent& e, Collider& self, Collider& other) {
    if (!MayHear(self, kTriggerHooks)) return;
    // If a callback destroys the other collider, this reference turns null and the remaining
    // components are not told about it.
    Ref<Collider> keep(other);
    Notify(self, [&](Component& c) {
        if (!keep) return;
        if (e.phase == Phase::Enter)
            c.OnTriggerEnter(*keep);
        else if (e.phase == Phase::Stay)
            c.OnTriggerStay(*keep);
        else
            c.OnTriggerExit(*keep);
    });
}

// The contact normals run from b towards a: `sign` turns them for the b side.
void TellCollision(const PairEvent& e, Collider& self, Collider& other, float sign) {
    if (!MayHear(self, kCollisionHooks)) return;
    Collision info;
    info.collider = &other;
    info.rigidbody = other.attachedRigidbody();
    ColliderRecord* sr = PhysicsAccess::Record(self);
    ColliderRecord* orr = PhysicsAccess::Record(other);
    // Measured from the side being told, so the two sides get opposite values: at (2, 0, 0) and
    // (-1, 0, 0) one sees (3, 0, 0) and the other (-3, 0, 0). The velocities are those after the
    // solver has run. A collider no longer registered counts as still.
    info.relativeVelocity =
        (sr ? VelocityOf(*sr) : vec3::zero) - (orr ? VelocityOf(*orr) : vec3::zero);
    for (auto& p : e.data.points) info.contacts.push_back({p.point, p.normal * sign, p.separation});
    // `info` holds a plain pointer to the other collider, so the check on `keep` before each call
    // is what stops a destroyed one from being passed on.
    Ref<Collider> keep(other);
    Notify(self, [&](Component& c) {
        if (!keep) return;
        if (e.phase == Phase::Enter)
            c.OnCollisionEnter(info);
        else if (e.phase == Phase::Stay)
            c.OnCollisionStay(info);
        else
            c.OnCollisionExit(info);
    });
}

void DispatchEvents(const std::vector<PairEvent>& events) {
    for (auto& e : events) {
        Collider* a = e.pair.ca.get();
        Collider* b = e.pair.cb.get();
        if (!a || !b) continue;  // a destroyed collider ends its pairs without a word
        // A callback before this one may have switched a side off: it touches nothing now.
        if (e.phase != Phase::Exit && (!a->isActiveAndEnabled() || !b->isActiveAndEnabled()))
            continue;
        if (e.pair.trigger) {
            TellTrigger(e, *a, *b);
            // The first side's callbacks may have destroyed either collider, so both references
            // are checked again before the second side is told.
            if (e.pair.ca && e.pair.cb) TellTrigger(e, *e.pair.cb, *e.pair.ca);
        } else {
            TellCollision(e, *a, *b, 1.0f);
            if (e.pair.ca && e.pair.cb) TellCollision(e, *e.pair.cb, *e.pair.ca, -1.0f);
        }
    }
}

}  // namespace

void PhysicsWorld::Step(float dt) {
    auto& w = *impl_;
    // The negated test refuses NaN as well as zero and negative steps.
    if (!(dt > 0.0f)) return;
    // Child poses, compounds and layers must be current before Bullet runs, and the sync also
    // fixes the child order that CollectTouches later relies on.
    SyncTransforms();
    PushBodyPoses(w);
    // Zero substeps makes Bullet advance by exactly dt in one go, without saving up time or
    // interpolating poses.
    w.dynamics.stepSimulation(dt, 0, dt);
    PullBodyPoses(w, gravity_, machine_.log());
    Touches current = CollectTouches(w);
    std::vector<PairEvent> events = DiffPairs(w.pairs, current);
    // The new pairs are stored before any callback runs, and the events hold their own copies, so
    // callbacks may register or remove colliders without disturbing either list.
    w.pairs = std::move(current.pairs);
    DispatchEvents(events);
}

}  // namespace quillet
