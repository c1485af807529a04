#pragma once

#include <cstdint>
#include <string>

namespace quillet {

/// A named set of root objects, loaded as a whole and unloaded as a whole.
class Scene {
public:
    Scene(std::string name, uint64_t handle) : name_(std::move(name)), handle_(handle) {}
    const std::string& name() const { return name_; }
    uint64_t handle() const { return handle_; }
    bool isLoaded() const { return loaded_; }

private:
    friend class SceneManager;
    std::string name_;
    uint64_t handle_;
    bool loaded_ = true;
};

}  // namespace quillet
