#pragma once

#include "engine/Component.h"
#include "engine/camera/Camera.h"

namespace quillet {

/// Turns its object to face the camera every frame (labels above characters).
class Billboard : public Component {
public:
    /// The scene's main camera, taken when the object starts.
    Ref<Camera> cameraToUse;

    void Start() override;
    void LateUpdate() override;
};

}  // namespace quillet
