/*
 * Ties a collider's registration with the machine's physics to its being enabled, and finds its
 * body and world centre.
 */
#include "engine/physics/Collider.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace quillet {

Rigidbody* Collider::attachedRigidbody() const {
    // While registered, the record's owner decides the body; the hierarchy is searched, from this
    // object upwards, only when there is no record.
    if (record_) return record_->owner ? record_->owner->body : nullptr;
    for (Transform* t = &transform(); t; t = t->parent())
        if (auto* rb = t->gameObject().GetComponent<Rigidbody>()) return rb;
    return nullptr;
}

Vec3 Collider::worldCenter() const {
    return transform().TransformPoint(center);
}

void Collider::OnEnable() {
    machine().physics().Register(*this);
}

void Collider::OnDisable() {
    machine().physics().Unregister(*this);
}

GameObject* Collision::gameObject() const {
    return collider ? &collider->gameObject() : nullptr;
}

}  // namespace quillet
