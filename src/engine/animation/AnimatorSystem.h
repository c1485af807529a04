#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimatorController.h"

namespace quillet {

class Animator;
class Machine;

/// The machine's animators and the controllers they use, read once each from content.
class AnimatorSystem {
public:
    explicit AnimatorSystem(Machine& machine) : machine_(machine) {}

    /// The controller of that name, cached; null with the reason in `error` when it is missing
    /// or malformed.
    std::shared_ptr<const AnimatorController> Controller(const std::string& name,
                                                         std::string& error);
    /// Registers a controller made in code (tests); it wins over a file of the same name.
    void AddController(const std::string& name, const AnimatorController& desc);

    /// Runs every enabled animator's pass, in enable order; the machine calls it after Update.
    void Update(float dt);

    void Register(Animator& animator);
    void Unregister(Animator& animator);

private:
    Machine& machine_;
    std::map<std::string, std::shared_ptr<const AnimatorController>> controllers_;
    std::vector<Animator*> animators_;  // not owning: they unregister as they are disabled
};

}  // namespace quillet
