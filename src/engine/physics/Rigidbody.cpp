/*
 * Gives a physics body its settings, velocities, pose and forces, working in one of two modes
 * depending on whether record_ is set. Without a record, velocities live in the component's own
 * fields and poses go straight to the transform. With one, the getters read the Bullet body and
 * the setters act on it. Setting changes are stored first and then passed to
 * PhysicsWorld::Reconfigure, while MovePosition and MoveRotation leave a request in the record for
 * the step. Inputs that are not finite are ignored.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace quillet {

namespace {

// Rebuilds what Bullet derives from the body's settings; it must leave and re-enter the world
// for Bullet to see a change of kind.
void Reconfigure(Rigidbody& rb, BodyRecord* b) {
    // With no record there is no Bullet body to rebuild; the new setting simply stays in its
    // field.
    if (!b) return;
    rb.machine().physics().Reconfigure(rb);
}

// Multiplies axis by axis, so a factor of 0 removes that axis: (3, 4, 5) with factor (1, 0, 1)
// gives (3, 0, 5).
Vec3 Masked(const Vec3& v, const btVector3& factor) {
    return v * FromBt(factor);
}

}  // namespace

void Rigidbody::Describe(Fields<Rigidbody>& f) {
    f.add("mass", &Rigidbody::mass_)
        .add("drag", &Rigidbody::drag_)
        .add("angularDrag", &Rigidbody::angularDrag_)
        .add("useGravity", &Rigidbody::useGravity_)
        .add("isKinematic", &Rigidbody::isKinematic_)
        .custom("constraints", [](Rigidbody& rb, const nlohmann::json& j, FieldContext& ctx) {
            // An integer of flags, or a list of their names.
            static const std::pair<const char*, int> kNames[] = {
                {"FreezePositionX", RigidbodyConstraints::FreezePositionX},
                {"FreezePositionY", RigidbodyConstraints::FreezePositionY},
                {"FreezePositionZ", RigidbodyConstraints::FreezePositionZ},
                {"FreezeRotationX", RigidbodyConstraints::FreezeRotationX},
                {"FreezeRotationY", RigidbodyConstraints::FreezeRotationY},
                {"FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ},
                {"FreezePosition", RigidbodyConstraints::FreezePosition},
                {"FreezeRotation", RigidbodyConstraints::FreezeRotation},
                {"FreezeAll", RigidbodyConstraints::FreezeAll},
            };
            if (j.is_number_integer()) {
                // Bits outside FreezeAll are dropped silently here, whereas an unknown name in a
                // list is an error.
                rb.constraints_ = j.get<int>() & RigidbodyConstraints::FreezeAll;
                return true;
            }
            if (!j.is_array()) return ctx.Fail("expected flag names or an integer");
            // Gathered in a local, so a bad entry part-way through leaves constraints_ as it was.
            // An empty list clears every constraint.
            int flags = 0;
            for (auto& n : j) {
                bool known = false;
                for (auto& [name, bit] : kNames)
                    if (n.is_string() && n.get<std::string>() == name) {
                        flags |= bit;
                        known = true;
                    }
                if (!known) return ctx.Fail("unknown constraint " + n.dump());
            }
            rb.constraints_ = flags;
            return true;
        });
}

void Rigidbody::OnEnable() {
    machine().physics().Register(*this);
}

void Rigidbody::OnDisable() {
    machine().physics().Unregister(*this);
}

void Rigidbody::setMass(float mass) {
    // Written as a negated comparison so that NaN is refused too. Zero must stay out because
    // AddForce divides by mass_.
    if (!(mass > 0.0f) || !std::isfinite(mass)) return;
    mass_ = mass;
    Reconfigure(*this, record_);
}

void Rigidbody::setDrag(float drag) {
    // Unlike mass, zero is allowed; negative values, NaN and infinity leave the old drag in place.
    if (!(drag >= 0.0f) || !std::isfinite(drag)) return;
    drag_ = drag;
    Reconfigure(*this, record_);
}

void Rigidbody::setAngularDrag(float drag) {
    if (!(drag >= 0.0f) || !std::isfinite(drag)) return;
    angularDrag_ = drag;
    Reconfigure(*this, record_);
}

void Rigidbody::setUseGravity(bool on) {
    if (useGravity_ == on) return;
    useGravity_ = on;
    Reconfigure(*this, record_);
}

void Rigidbody::setKinematic(bool on) {
    if (isKinematic_ == on) return;
    isKinematic_ = on;
    velocity_ = angularVelocity_ = vec3::zero;
    Reconfigure(*this, record_);
}

void Rigidbody::setConstraints(int flags) {
    constraints_ = flags & RigidbodyConstraints::FreezeAll;
    Reconfigure(*this, record_);
}

Vec3 Rigidbody::velocity() const {
    return record_ ? FromBt(record_->rigid->getLinearVelocity()) : velocity_;
}

// Before registration the value is stored as given, without the axis mask. With a record, a
// kinematic body ignores the call, and frozen axes are masked out here because Bullet's setter
// does not apply the linear factor itself.
void Rigidbody::setVelocity(const Vec3& v) {
    if (!Finite(v)) return;
    if (!record_) {
        velocity_ = v;
        return;
    }
    if (record_->kinematic) return;
    record_->rigid->setLinearVelocity(ToBt(Masked(v, record_->rigid->getLinearFactor())));
}

Vec3 Rigidbody::angularVelocity() const {
    return record_ ? FromBt(record_->rigid->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
    if (!Finite(w)) return;
    if (!record_) {
        angularVelocity_ = w;
        return;
    }
    if (record_->kinematic) return;
    record_->rigid->setAngularVelocity(ToBt(Masked(w, record_->rigid->getAngularFactor())));
}

// With a record this is the Bullet body's pose, which can differ from a transform that code has
// just moved.
Vec3 Rigidbody::position() const {
    return record_ ? FromBt(record_->rigid->getWorldTransform().getOrigin())
                   : transform().position();
}

Quat Rigidbody::rotation() const {
    return record_ ? FromBt(record_->rigid->getWorldTransform().getRotation())
                   : transform().rotation();
}

// The transform holds the latest intent: code may have moved it since the last step.
void Rigidbody::setPosition(const Vec3& p) {
    Teleport(p, transform().rotation(), false);
}

void Rigidbody::setRotation(const Quat& q) {
    Teleport(transform().position(), q, false);
}

// Places the body at once, with both arguments checked before anything is written. Setting either
// half of the pose alone comes through here with the transform's current other half.
void Rigidbody::Teleport(const Vec3& position, const Quat& rotation, bool zeroVelocity) {
    if (!Finite(position) || !Finite(rotation)) return;
    Quat q = glm::normalize(rotation);
    transform().SetPositionAndRotation(position, q);
    if (zeroVelocity) velocity_ = angularVelocity_ = vec3::zero;
    if (!record_) return;
    btRigidBody& r = *record_->rigid;
    // Read back from the transform rather than from the arguments, so Bullet and the last pose
    // below hold exactly what the transform reports.
    r.setWorldTransform(ToBt(transform().position(), transform().rotation()));
    // Without the motion in between, a kinematic body does not fling what it lands on.
    r.setInterpolationWorldTransform(r.getWorldTransform());
    if (zeroVelocity) {
        r.setLinearVelocity(btVector3(0, 0, 0));
        r.setAngularVelocity(btVector3(0, 0, 0));
    }
    // A move requested earlier would otherwise still be pending and could pull the body away from
    // its new place.
    record_->hasMove = record_->hasTurn = false;
    // Recording the new pose keeps the next step from taking this placement for a transform moved
    // by other code.
    record_->lastPosition = transform().position();
    record_->lastRotation = transform().rotation();
    machine().physics().MarkDirty();
}

void Rigidbody::MovePosition(const Vec3& p) {
    if (!Finite(p)) return;
    if (!record_) {
        transform().setPosition(p);
        return;
    }
    // Only a request: transform and body stay put for now, and a second call before the step
    // replaces the first. Position and turn have separate flags, so either can be requested alone.
    record_->hasMove = true;
    record_->movePosition = p;
}

void Rigidbody::MoveRotation(const Quat& q) {
    if (!Finite(q)) return;
    if (!record_) {
        transform().setRotation(q);
        return;
    }
    record_->hasTurn = true;
    record_->moveRotation = glm::normalize(q);
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
    if (!Finite(force) || isKinematic_) return;
    // Without a record only the instant modes count, adding to the stored velocity; Force and
    // Acceleration need a step to act over and are dropped.
    if (!record_) {
        if (mode == ForceMode::VelocityChange) velocity_ += force;
        if (mode == ForceMode::Impulse) velocity_ += force / mass_;
        return;
    }
    btRigidBody& r = *record_->rigid;
    switch (mode) {
        case ForceMode::Force:
            r.applyCentralForce(ToBt(force));
            break;
        case ForceMode::Acceleration:
            // Bullet divides force by mass, so multiplying first cancels it: 3 on a mass of 2 is
            // applied as 6 and accelerates the body by 3.
            r.applyCentralForce(ToBt(force * mass_));
            break;
        case ForceMode::Impulse:
            // Changes velocity immediately, through setVelocity so that frozen axes stay masked:
            // an impulse of 8 on a mass of 4 adds 2.
            setVelocity(velocity() + force / mass_);
            break;
        case ForceMode::VelocityChange:
            setVelocity(velocity() + force);
            break;
    }
}

}  // namespace quillet
