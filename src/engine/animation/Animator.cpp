/*
 * Keeps a table of named, typed parameters, fills it from a controller description and hands set
 * triggers to a regular animation pass. Setters and getters go through the two Find overloads,
 * which match name and type; the mutable one may add a parameter or log a warning, the const one
 * does neither. SetTrigger queues names in pendingTriggers_, and AnimationPass moves that queue to
 * consumed_ before it calls OnAnimatorIK. SetController empties table and queue together, so
 * earlier values do not survive it.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/Machine.h"

namespace quillet {

namespace {

const char* TypeName(AnimatorParameterType t) {
    switch (t) {
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Int:
            return "int";
        case AnimatorParameterType::Bool:
            return "bool";
        case AnimatorParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

// A critically damped spring towards the target: no overshoot, settles in about smoothTime.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The floor keeps omega finite when smoothTime is zero or negative.
    smoothTime = std::max(smoothTime, 1e-4f);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // True when the step reached or passed the target from the side it started on; it then lands
    // exactly there and drops the speed that would carry it beyond.
    if ((target - current > 0.0f) == (out > target)) {
        out = target;
        velocity = 0.0f;
    }
    return out;
}

}  // namespace

bool Animator::SetController(const std::string& name) {
    // Stored before loading, so the name stays set when loading fails, and Awake tries again while
    // desc_ is null.
    controller = name;
    params_.clear();
    pendingTriggers_.clear();
    desc_.reset();
    // An empty name is a success: with desc_ null, Find creates parameters on demand.
    if (name.empty()) return true;
    std::string error;
    desc_ = machine().animators().Controller(name, error);
    if (!desc_) {
        machine().log().Errorf("Animator.SetController: \"{}\": {}", gameObject().name(), error);
        return false;
    }
    for (auto& p : desc_->parameters) {
        Param& q = params_[p.name];
        q.type = p.type;
        q.f = p.defaultFloat;
        q.i = p.defaultInt;
        q.b = p.defaultBool;
    }
    return true;
}

void Animator::Awake() {
    // A controller already loaded through SetController is kept, since loading again would put its
    // parameters back to their defaults.
    if (!controller.empty() && !desc_) SetController(controller);
}

void Animator::OnEnable() {
    machine().animators().Register(*this);
}

void Animator::OnDisable() {
    machine().animators().Unregister(*this);
}

// An existing entry must match the type, with or without a controller. A missing one is created
// only while desc_ is null; the new entry takes the type of this first call.
Animator::Param* Animator::Find(const std::string& name, AnimatorParameterType type) {
    auto it = params_.find(name);
    if (it == params_.end()) {
        if (!desc_) {
            Param& p = params_[name];
            p.type = type;
            return &p;
        }
    } else if (it->second.type == type) {
        return &it->second;
    }
    // warned_ is keyed by name alone, so a later mismatch on the same name with another type stays
    // quiet.
    if (warned_.insert(name).second)
        machine().log().Warningf(
            "Animator.Parameter: \"{}\": controller \"{}\" has no {} parameter \"{}\"",
            gameObject().name(), controller, TypeName(type), name);
    return nullptr;
}

const Animator::Param* Animator::Find(const std::string& name, AnimatorParameterType type) const {
    auto it = params_.find(name);
    return it != params_.end() && it->second.type == type ? &it->second : nullptr;
}

void Animator::SetFloat(const std::string& name, float value) {
    if (!std::isfinite(value)) return;
    if (Param* p = Find(name, AnimatorParameterType::Float)) {
        p->f = value;
        // Forgets the spring's speed, so a later damped call starts from rest at the new value.
        p->dampVelocity = 0.0f;
    }
}

void Animator::SetFloat(const std::string& name, float value, float dampTime, float deltaTime) {
    if (!std::isfinite(value) || !std::isfinite(dampTime) || !std::isfinite(deltaTime)) return;
    Param* p = Find(name, AnimatorParameterType::Float);
    if (!p) return;
    if (dampTime <= 0.0f) {
        p->f = value;
        p->dampVelocity = 0.0f;
        return;
    }
    // No time has passed: value and speed both stay as they are.
    if (deltaTime <= 0.0f) return;
    p->f = SmoothDamp(p->f, value, p->dampVelocity, dampTime, deltaTime);
}

float Animator::GetFloat(const std::string& name) const {
    const Param* p = Find(name, AnimatorParameterType::Float);
    return p ? p->f : 0.0f;
}

void Animator::SetInteger(const std::string& name, int value) {
    if (Param* p = Find(name, AnimatorParameterType::Int)) p->i = value;
}

int Animator::GetInteger(const std::string& name) const {
    const Param* p = Find(name, AnimatorParameterType::Int);
    return p ? p->i : 0;
}

void Animator::SetBool(const std::string& name, bool value) {
    if (Param* p = Find(name, AnimatorParameterType::Bool)) p->b = value;
}

bool Animator::GetBool(const std::string& name) const {
    const Param* p = Find(name, AnimatorParameterType::Bool);
    return p && p->b;
}

void Animator::SetTrigger(const std::string& name) {
    Param* p = Find(name, AnimatorParameterType::Trigger);
    // The flag doubles as the "already queued" mark, so setting a trigger twice before a pass
    // queues it once.
    if (!p || p->b) return;
    p->b = true;
    pendingTriggers_.push_back(name);
}

void Animator::ResetTrigger(const std::string& name) {
    Param* p = Find(name, AnimatorParameterType::Trigger);
    if (!p || !p->b) return;
    p->b = false;
    // Flag and queue must change together; a name left queued would still be reported as consumed.
    std::erase(pendingTriggers_, name);
}

bool Animator::GetTrigger(const std::string& name) const {
    const Param* p = Find(name, AnimatorParameterType::Trigger);
    return p && p->b;
}

void Animator::SetIKPosition(AvatarIKGoal goal, const Vec3& position) {
    goals_[Index(goal)].position = position;
}

void Animator::SetIKRotation(AvatarIKGoal goal, const Quat& rotation) {
    goals_[Index(goal)].rotation = rotation;
}

void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    // Infinity becomes 0 here, not 1: a weight that is not finite switches the goal off.
    goals_[Index(goal)].positionWeight = std::isfinite(weight) ? math::Clamp01(weight) : 0.0f;
}

void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
    goals_[Index(goal)].rotationWeight = std::isfinite(weight) ? math::Clamp01(weight) : 0.0f;
}

void Animator::AnimationPass(float dt) {
    static_cast<void>(dt);
    consumed_.clear();
    // The swap leaves the pending queue empty before any callback runs, so a trigger set inside
    // OnAnimatorIK waits for the next pass.
    consumed_.swap(pendingTriggers_);
    for (auto& name : consumed_)
        if (auto it = params_.find(name); it != params_.end()) it->second.b = false;

    std::vector<int> ikLayers;
    if (desc_) {
        // Layer indices are copied out first because a callback may call SetController and replace
        // desc_.
        for (size_t i = 0; i < desc_->layers.size(); ++i)
            if (desc_->layers[i].ikPass) ikLayers.push_back(static_cast<int>(i));
    } else {
        ikLayers.push_back(0);  // made in code: one base layer with its IK pass on
    }
    // Triggers are consumed by now, even when no layer wants the IK pass.
    if (ikLayers.empty()) return;
    Ref<Animator> self(this);
    // A snapshot, so callbacks can add or remove components without disturbing the loops;
    // components added meanwhile are not called in this pass.
    std::vector<Ref<Component>> comps;
    for (auto& c : gameObject().components()) comps.emplace_back(c.get());
    for (int layer : ikLayers)
        for (auto& r : comps) {
            // Checked before each call: once a callback disables this animator, the rest of the
            // pass is dropped.
            if (!self || !isActiveAndEnabled()) return;
            if (Component* c = r.get(); c && c->isActiveAndEnabled()) c->OnAnimatorIK(layer);
        }
}

}  // namespace quillet
