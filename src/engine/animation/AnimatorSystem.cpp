/*
 * Shares controller descriptions between animators by name and runs the passes of the registered
 * ones. Controller answers from the cache first and otherwise loads from content, while
 * AddController writes straight into that cache. Animators enter and leave the list through
 * Register and Unregister as they are enabled and disabled.
 */
#include "engine/animation/AnimatorSystem.h"

#include <algorithm>

#include "engine/Machine.h"
#include "engine/animation/Animator.h"

namespace quillet {

std::shared_ptr<const AnimatorController> AnimatorSystem::Controller(const std::string& name,
                                                                     std::string& error) {
    if (auto it = controllers_.find(name); it != controllers_.end()) return it->second;
    std::string file = "animators/" + name + ".json";
    auto j = machine_.content().ReadJson(file, error);
    // Failures are not cached, so the next request reads the file again.
    if (!j) return nullptr;
    auto desc = std::make_shared<AnimatorController>();
    std::string why;
    if (!desc->Load(*j, why)) {
        error = file + ": " + why;
        return nullptr;
    }
    desc->name = name;
    controllers_[name] = desc;
    return desc;
}

void AnimatorSystem::AddController(const std::string& name, const AnimatorController& desc) {
    auto copy = std::make_shared<AnimatorController>(desc);
    copy->name = name;
    if (copy->layers.empty()) copy->layers.push_back({"Base Layer", false});
    // Replaces only the cache entry; an animator already holding the earlier description keeps it
    // through its shared_ptr.
    controllers_[name] = std::move(copy);
}

void AnimatorSystem::Update(float dt) {
    // Works on a copy because a pass can enable or disable animators and so change animators_. One
    // registered during the loop first runs in the next Update.
    std::vector<Ref<Animator>> list(animators_.begin(), animators_.end());
    for (auto& a : list)
        if (a && a->isActiveAndEnabled()) a->AnimationPass(dt);
}

void AnimatorSystem::Register(Animator& animator) {
    if (std::find(animators_.begin(), animators_.end(), &animator) == animators_.end())
        animators_.push_back(&animator);
}

void AnimatorSystem::Unregister(Animator& animator) {
    std::erase(animators_, &animator);
}

}  // namespace quillet
