/*
 * Keeps cameras in the order they registered and picks the main one from that order, by tag first
 * and then by object name.
 */
#include "engine/camera/CameraRegistry.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/camera/Camera.h"

namespace quillet {

Camera* CameraRegistry::main() const {
    for (Camera* c : cameras_)
        if (c->gameObject().CompareTag("MainCamera")) return c;
    for (Camera* c : cameras_)
        if (c->gameObject().name() == "Main Camera") return c;
    return nullptr;
}

void CameraRegistry::Register(Camera& camera) {
    // Registering twice keeps the first entry and its place.
    if (std::find(cameras_.begin(), cameras_.end(), &camera) == cameras_.end())
        cameras_.push_back(&camera);
}

void CameraRegistry::Unregister(Camera& camera) {
    std::erase(cameras_, &camera);
}

}  // namespace quillet
