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

/// Hooks a component class overrides, as bits: the per-frame passes and the physics callbacks
/// reach a component only for those (the others would only call an empty function).
enum ComponentHooks : uint8_t {
    kFixedUpdateHook = 1,
    kUpdateHook = 2,
    kLateUpdateHook = 4,
    kTriggerHooks = 8,     // OnTriggerEnter, Stay or Exit
    kCollisionHooks = 16,  // OnCollisionEnter, Stay or Exit
    kAllHooks = 31,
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

    /// The hooks of T: those T or a class between it and Component declares (naming one through
    /// T gives Component's own member exactly when none does). A hook T declares where it cannot
    /// be named here counts as declared.
    template <typename T>
    static constexpr uint8_t HooksOf() {
        using Frame = void (Component::*)();
        using Trigger = void (Component::*)(Collider&);
        using Contact = void (Component::*)(const Collision&);
        uint8_t h = 0;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::FixedUpdate), Frame>; })
            h |= kFixedUpdateHook;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::Update), Frame>; })
            h |= kUpdateHook;
        if constexpr (!requires { requires std::is_same_v<decltype(&T::LateUpdate), Frame>; })
            h |= kLateUpdateHook;
        if constexpr (!requires {
                          requires std::is_same_v<decltype(&T::OnTriggerEnter), Trigger> &&
                              std::is_same_v<decltype(&T::OnTriggerStay), Trigger> &&
                              std::is_same_v<decltype(&T::OnTriggerExit), Trigger>;
                      })
            h |= kTriggerHooks;
        if constexpr (!requires {
                          requires std::is_same_v<decltype(&T::OnCollisionEnter), Contact> &&
                              std::is_same_v<decltype(&T::OnCollisionStay), Contact> &&
                              std::is_same_v<decltype(&T::OnCollisionExit), Contact>;
                      })
            h |= kCollisionHooks;
        return h;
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
    uint8_t hooks_ = kAllHooks;  // set from the class where it is known
};

}  // namespace quillet
