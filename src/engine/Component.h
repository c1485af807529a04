#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "engine/Ref.h"
#include "engine/Routine.h"

namespace quillet {

class GameObject;
class Transform;
class Machine;
class Collider;
struct Collision;

/// The per-frame passes, as bits: a component takes part only in those whose hook its class
/// overrides (the others would only call an empty function).
enum ComponentPass : uint8_t {
    kFixedUpdatePass = 1,
    kUpdatePass = 2,
    kLateUpdatePass = 4,
    kAllPasses = kFixedUpdatePass | kUpdatePass | kLateUpdatePass,
};

/// Behaviour attached to a game object. The machine calls the hooks in this order over an object's
/// life: Awake (once, when the object is first active), OnEnable (each time it becomes active and
/// enabled), Start (once, before its first FixedUpdate or Update), then every frame FixedUpdate
/// (per fixed step), Update and LateUpdate; OnDisable when it stops being active and enabled;
/// OnDestroy (once, at the end of the frame in which it was destroyed, if it was ever awake).
class Component : public Object {
public:
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    Machine& machine() const;

    bool enabled() const { return enabled_; }
    /// Enabling or disabling calls OnEnable/OnDisable when the object is active.
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool isDestroyed() const { return destroyRequested_; }

    /// A component of this object (see GameObject::GetComponent).
    template <typename T, typename G = GameObject>
    T* GetComponent() const {
        return static_cast<G*>(owner_)->template GetComponent<T>();
    }

    /// Starts a routine owned by this component; it runs at once up to its first wait.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    /// Physics callbacks, delivered to every component of both objects.
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    /// The inverse-kinematics pass of the object's animator, after animation parameters.
    virtual void OnAnimatorIK(int /*layer*/) {}
    /// The pool hands this object's copy out, or takes it back.
    virtual void OnSpawn() {}
    virtual void OnDespawn() {}
    /// The application goes to the background (true) or comes back (false).
    virtual void OnApplicationPause(bool /*paused*/) {}

    /// The passes T takes part in: those whose hook T or a class between it and Component
    /// declares. Anything unclear counts as taking part.
    template <typename T>
    static constexpr uint8_t PassesOf() {
        uint8_t p = 0;
        if constexpr (!requires {
                          requires std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
                      })
            p |= kFixedUpdatePass;
        if constexpr (!requires {
                          requires std::is_same_v<decltype(&T::Update), void (Component::*)()>;
                      })
            p |= kUpdatePass;
        if constexpr (!requires {
                          requires std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
                      })
            p |= kLateUpdatePass;
        return p;
    }

private:
    friend class GameObject;
    friend class SceneManager;
    friend class ComponentRegistry;

    GameObject* owner_ = nullptr;  // the object owns its components
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledState_ = false;  // OnEnable ran and OnDisable has not
    bool started_ = false;
    bool destroyRequested_ = false;
    uint8_t passes_ = kAllPasses;  // set from the class where it is known
};

}  // namespace quillet
