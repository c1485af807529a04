#pragma once

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Math.h"
#include "engine/animation/AnimatorController.h"

namespace quillet {

enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };

/// The animation parameters of an object: floats (with damping), integers, bools and triggers,
/// declared by a controller from content (`controller` names content/animators/<name>.json).
/// With a controller, names it does not declare are refused (one warning each); without one,
/// parameters come into being on first use. Every frame, after Update and before LateUpdate, an
/// enabled animator consumes the triggers set since its last pass and runs the
/// inverse-kinematics pass: OnAnimatorIK(layer) on the components of its object, for each
/// layer with "ikPass", where they set the hand and foot goals. Posing bones from all this is
/// the windowed client's business.
class Animator final : public Component {
public:
    std::string controller;
    float speed = 1.0f;

    static void Describe(Fields<Animator>& f) {
        f.add("controller", &Animator::controller).add("speed", &Animator::speed);
    }

    /// Loads the named controller now; false (logged) when it cannot be read.
    bool SetController(const std::string& name);
    const AnimatorController* controllerDesc() const { return desc_.get(); }
    bool HasParameter(const std::string& name) const { return params_.count(name) != 0; }

    void SetFloat(const std::string& name, float value);
    /// Moves the value towards `value`, smoothed over about `dampTime` seconds, by one step of
    /// `deltaTime` (called once per frame, it settles without overshoot).
    void SetFloat(const std::string& name, float value, float dampTime, float deltaTime);
    float GetFloat(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    /// A trigger stays set until the next animation pass consumes it, or until reset.
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    bool GetTrigger(const std::string& name) const;
    /// The triggers the last pass consumed, in the order they were set.
    const std::vector<std::string>& consumedTriggers() const { return consumed_; }

    void SetIKPosition(AvatarIKGoal goal, const Vec3& position);
    void SetIKRotation(AvatarIKGoal goal, const Quat& rotation);
    /// Weights 0..1 of the goal against the animated pose.
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    Vec3 GetIKPosition(AvatarIKGoal goal) const { return goals_[Index(goal)].position; }
    Quat GetIKRotation(AvatarIKGoal goal) const { return goals_[Index(goal)].rotation; }
    float GetIKPositionWeight(AvatarIKGoal goal) const {
        return goals_[Index(goal)].positionWeight;
    }
    float GetIKRotationWeight(AvatarIKGoal goal) const {
        return goals_[Index(goal)].rotationWeight;
    }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    /// One animation pass; the machine's animator list calls it.
    void AnimationPass(float dt);

private:
    struct Param {
        AnimatorParameterType type = AnimatorParameterType::Float;
        float f = 0.0f;
        int i = 0;
        bool b = false;
        float dampVelocity = 0.0f;
    };
    struct Goal {
        Vec3 position{0.0f};
        Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        float positionWeight = 0.0f;
        float rotationWeight = 0.0f;
    };
    static size_t Index(AvatarIKGoal g) { return static_cast<size_t>(g) & 3u; }
    Param* Find(const std::string& name, AnimatorParameterType type);
    const Param* Find(const std::string& name, AnimatorParameterType type) const;

    std::shared_ptr<const AnimatorController> desc_;
    std::map<std::string, Param> params_;
    std::vector<std::string> pendingTriggers_;
    std::vector<std::string> consumed_;
    mutable std::set<std::string> warned_;
    std::array<Goal, 4> goals_;
};

}  // namespace quillet
