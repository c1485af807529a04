/*
 * Implements the parts of an object that change its activation, components or scene. Each change
 * is made on the object first and then reported to the machine's scene manager, which therefore
 * sees the new state.
 */
#include "engine/GameObject.h"

#include "engine/Component.h"
#include "engine/Machine.h"

namespace quillet {

GameObject::GameObject(Machine& machine, Scene* scene, std::string name, uint64_t id)
    : machine_(machine),
      casts_(machine.casts()),
      scene_(scene),
      name_(std::move(name)),
      id_(id),
      transform_(*this) {}

GameObject::~GameObject() {
    components_.clear();
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    machine_.scenes().RefreshActivation(*this);
}

Component& GameObject::AddComponent(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.owner_ = this;
    // Bits are only ever added, so the mask can claim too much but does not miss a hook of a
    // component present here.
    hooks_ |= c.hooks_;
    components_.push_back(std::move(component));
    machine_.scenes().OnComponentAdded(c);
    return c;
}

void GameObject::OnParentChanged() {
    if (Transform* p = transform_.parent(); p && p->gameObject().scene_ != scene_) {
        // A child lives in its parent's scene.
        std::vector<Transform*> stack{&transform_};
        // Moves the whole subtree with an explicit stack, since descendants still point to the old
        // scene.
        while (!stack.empty()) {
            Transform* t = stack.back();
            stack.pop_back();
            t->gameObject().scene_ = p->gameObject().scene_;
            for (Transform* c : t->children()) stack.push_back(c);
        }
    }
    machine_.scenes().RefreshActivation(*this);
}

}  // namespace quillet
