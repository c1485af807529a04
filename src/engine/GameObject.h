#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/TypeCasts.h"

namespace quillet {

class Machine;
class Scene;

/// A named thing in a scene: active flag, layer, tag, transform and components.
/// Created and destroyed through the machine's SceneManager.
class GameObject final : public Object {
public:
    GameObject(Machine& machine, Scene* scene, std::string name, uint64_t id);
    ~GameObject() override;

    Machine& machine() const { return machine_; }
    Scene* scene() const { return scene_; }
    /// Creation sequence number; scene order is creation order.
    uint64_t id() const { return id_; }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer) { layer_ = layer; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    /// Switching off calls OnDisable and stops the routines of every component below; switching on
    /// wakes them (Awake on first activation, then OnEnable).
    void SetActive(bool active);
    bool isDestroyed() const { return destroyRequested_; }
    /// Whether a component here (now or before) declares one of these hooks (ComponentHooks).
    bool mayHandle(uint8_t hooks) const { return hooks_ & hooks; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        static_cast<Component&>(ref).hooks_ = Component::HooksOf<T>();
        AddComponent(std::move(c));
        return ref;
    }
    Component& AddComponent(std::unique_ptr<Component> component);

    template <typename T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = casts_.As<T>(c.get()); t && !c->isDestroyed()) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = casts_.As<T>(c.get()); t && !c->isDestroyed()) out.push_back(t);
        return out;
    }
    /// Depth first, this object first; inactive objects only when asked.
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children())
            if (auto* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <typename T>
    T* GetComponentInParent() {
        for (Transform* t = &transform_; t; t = t->parent())
            if (auto* c = t->gameObject().GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class SceneManager;
    friend class Transform;

    template <typename T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto* c : GetComponents<T>()) out.push_back(c);
        for (Transform* child : transform_.children())
            child->gameObject().CollectInChildren<T>(out, includeInactive);
    }
    void OnParentChanged();

    Machine& machine_;
    TypeCasts& casts_;  // the machine's
    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    uint64_t id_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // set by the scene manager once the object is placed
    bool destroyRequested_ = false;
    uint8_t hooks_ = 0;      // every pass a component here has ever taken part in
    size_t sceneIndex_ = 0;  // its place in the scene manager's object list
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace quillet
