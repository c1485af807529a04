#pragma once

#include "engine/Math.h"

namespace quillet {
class Camera;
}

namespace quillet::render {

/// The GL matrices of a camera for a picture of `aspect` (width over height): the view looks
/// along the camera object's +Z with +Y up, the projection is orthographic or perspective as
/// the camera says.
struct CameraView {
    Mat4 view{1.0f};
    Mat4 projection{1.0f};
    Vec3 position{0.0f};
    Vec3 forward{0.0f, 0.0f, 1.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
    Vec3 right{1.0f, 0.0f, 0.0f};
    bool orthographic = false;
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;

    Mat4 viewProjection() const { return projection * view; }

    static CameraView Of(const Camera& camera, float aspect);
    /// A view from above for scenes without a camera.
    static CameraView Default(float aspect);
};

}  // namespace quillet::render
