#pragma once

#include <vector>

namespace quillet {

class Camera;

/// The machine's enabled cameras, in enable order.
class CameraRegistry {
public:
    /// See Camera::main.
    Camera* main() const;
    const std::vector<Camera*>& cameras() const { return cameras_; }

    void Register(Camera& camera);
    void Unregister(Camera& camera);

private:
    std::vector<Camera*> cameras_;  // not owning: cameras unregister as they are disabled
};

}  // namespace quillet
