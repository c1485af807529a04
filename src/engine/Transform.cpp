/*
 * Keeps a node's local pose and derives its world pose on demand by recursing up the parent chain.
 * Setters store local values and take a new stamp; descendants are not notified, but find out at
 * their next read because worldStamp() is the largest stamp from the node to its root. Matrix,
 * rotation and scale are cached separately, each with its own bit in cached_. World setters
 * convert their input into the parent's space first, so they rely on the parent's current pose.
 */
#include "engine/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/GameObject.h"
#include "engine/Machine.h"

namespace quillet {

void Transform::Touch() {
    stamp_ = owner_.machine().NextTransformStamp();
}

// Must run before a bit of cached_ is tested, since a moved ancestor changes worldStamp() without
// touching this object.
void Transform::Validate() const {
    uint64_t now = worldStamp();
    if (now != cachedAt_) {
        cachedAt_ = now;
        cached_ = 0;
    }
}

Mat4 Transform::localToWorldMatrix() const {
    Validate();
    if (!(cached_ & kMatrixCached)) {
        // Applied to a point from right to left: scale, then rotation, then translation.
        Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                     glm::scale(Mat4(1.0f), localScale_);
        matrix_ = parent_ ? parent_->localToWorldMatrix() * local : local;
        cached_ |= kMatrixCached;
    }
    return matrix_;
}

Mat4 Transform::worldToLocalMatrix() const {
    return glm::inverse(localToWorldMatrix());
}

Vec3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
    if (!parent_) return localRotation_;
    Validate();
    if (!(cached_ & kRotationCached)) {
        rotation_ = glm::normalize(parent_->rotation() * localRotation_);
        cached_ |= kRotationCached;
    }
    return rotation_;
}

Vec3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    Validate();
    if (!(cached_ & kScaleCached)) {
        // Multiplies axis by axis and ignores rotation, so under a rotated, unevenly scaled parent
        // it can differ from the scale held in the matrix.
        scale_ = parent_->lossyScale() * localScale_;
        cached_ |= kScaleCached;
    }
    return scale_;
}

void Transform::setPosition(const Vec3& p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    Touch();
}

void Transform::setRotation(const Quat& q) {
    localRotation_ =
        parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q);
    Touch();
}

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
    setPosition(p);
    setRotation(q);
}

Vec3 Transform::TransformPoint(const Vec3& p) const {
    return Vec3(localToWorldMatrix() * Vec4(p, 1.0f));
}

Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
    return Vec3(worldToLocalMatrix() * Vec4(p, 1.0f));
}

// Undoes rotation only, so the vector keeps its length whatever the scale.
Vec3 Transform::InverseTransformDirection(const Vec3& d) const {
    return glm::inverse(rotation()) * d;
}

void Transform::LookAt(const Vec3& worldPoint, const Vec3& up) {
    Vec3 dir = worldPoint - position();
    // The squared length is compared, so targets closer than about 1e-6 units leave the rotation
    // as it is.
    if (math::SqrMagnitude(dir) < 1e-12f) return;
    setRotation(math::LookRotation(dir, up));
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
    // If this node held the newest stamp in its chain, losing the parent would leave worldStamp()
    // unchanged and the old world values would still count as valid.
    Touch();
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // IsChildOf also returns true for the node itself, so this refuses self-parenting as well as
    // descendants.
    if (newParent && newParent->IsChildOf(*this)) return;
    // The world pose has to be read while the old parent is still linked.
    Vec3 worldPos = position();
    Quat worldRot = rotation();
    Vec3 worldScale = lossyScale();
    DetachFromParent();
    if (newParent) {
        parent_ = newParent;
        newParent->children_.push_back(this);
        Touch();
    }
    if (worldPositionStays) {
        setPosition(worldPos);
        setRotation(worldRot);
        Vec3 ps = parent_ ? parent_->lossyScale() : vec3::one;
        // World scale 6 under a parent scale of 2 gives local 3; an axis where the parent's scale
        // is 0 gets 0 instead of a division by zero.
        localScale_ = Vec3(ps.x != 0 ? worldScale.x / ps.x : 0, ps.y != 0 ? worldScale.y / ps.y : 0,
                           ps.z != 0 ? worldScale.z / ps.z : 0);
        Touch();
    }
    owner_.OnParentChanged();
}

// Takes the first child whose name matches at each level and does not backtrack to a later
// namesake. An empty path yields this node.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : current->children_)
            if (c->owner_.name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(current);
}

size_t Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& s = parent_->children_;
    return static_cast<size_t>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(size_t index) {
    if (!parent_) return;
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // The index counts positions after removal: moving A to 1 in A, B, C gives B, A, C. Larger
    // values append.
    s.insert(s.begin() + static_cast<std::ptrdiff_t>(std::min(index, s.size())), this);
}

}  // namespace quillet
