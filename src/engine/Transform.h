#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"

namespace quillet {

class GameObject;

/// Position, rotation and scale of a game object, relative to its parent, with ordered children.
class Transform final : public Object {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    GameObject& gameObject() const { return owner_; }

    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void setLocalPosition(const Vec3& p) {
        localPosition_ = p;
        Touch();
    }
    void setLocalRotation(const Quat& q) {
        localRotation_ = glm::normalize(q);
        Touch();
    }
    void setLocalScale(const Vec3& s) {
        localScale_ = s;
        Touch();
    }
    Vec3 localEulerAngles() const { return math::EulerAngles(localRotation_); }
    void setLocalEulerAngles(const Vec3& e) { setLocalRotation(math::Euler(e)); }

    /// World-space values.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return math::EulerAngles(rotation()); }
    void setPosition(const Vec3& p);
    void setRotation(const Quat& q);
    void setEulerAngles(const Vec3& e) { setRotation(math::Euler(e)); }
    void SetPositionAndRotation(const Vec3& p, const Quat& q);

    Vec3 forward() const { return rotation() * vec3::forward; }
    Vec3 right() const { return rotation() * vec3::right; }
    Vec3 up() const { return rotation() * vec3::up; }
    void setForward(const Vec3& f) { setRotation(math::LookRotation(f)); }

    Mat4 localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const;
    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const { return rotation() * d; }
    Vec3 InverseTransformDirection(const Vec3& d) const;

    void Translate(const Vec3& worldDelta) { setPosition(position() + worldDelta); }
    /// Turns by Euler angles about the object's own axes.
    void Rotate(const Vec3& eulerDegrees) {
        setLocalRotation(localRotation_ * math::Euler(eulerDegrees));
    }
    void LookAt(const Vec3& worldPoint, const Vec3& up = vec3::up);

    Transform* parent() const { return parent_; }
    Transform& root();
    /// Re-parents; with worldPositionStays the world pose is kept, otherwise the local one.
    /// A null parent makes the object a root of its scene. Refuses cycles.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    size_t childCount() const { return children_.size(); }
    Transform& GetChild(size_t i) const { return *children_[i]; }
    const std::vector<Transform*>& children() const { return children_; }
    /// The descendant at a "/"-separated path of child names, or null.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;
    size_t GetSiblingIndex() const;
    void SetSiblingIndex(size_t index);

    /// Grows whenever this transform's world pose may have changed (it or a parent moved, turned,
    /// scaled or was re-parented): equal values mean the same world pose. Stamps come from the
    /// machine's one clock, so values of different transforms compare too.
    uint64_t worldStamp() const {
        uint64_t s = stamp_;
        for (const Transform* t = parent_; t; t = t->parent_) s = std::max(s, t->stamp_);
        return s;
    }

private:
    friend class SceneManager;
    void DetachFromParent();
    /// A local value or the parent changed: a new stamp, and the cached world values go stale.
    void Touch();
    /// Drops the cached world values when the world pose changed since they were made.
    void Validate() const;

    GameObject& owner_;
    Vec3 localPosition_{0.0f};
    Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 localScale_{1.0f};
    Transform* parent_ = nullptr;       // not owning: children detach before their parent dies
    std::vector<Transform*> children_;  // not owning
    uint64_t stamp_ = 0;

    // World values as last computed, valid while worldStamp() stays at cachedAt_.
    enum : uint8_t { kMatrixCached = 1, kRotationCached = 2, kScaleCached = 4 };
    mutable uint64_t cachedAt_ = 0;
    mutable uint8_t cached_ = 0;
    mutable Mat4 matrix_{1.0f};
    mutable Quat rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable Vec3 scale_{1.0f};
};

}  // namespace quillet
