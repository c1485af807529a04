#pragma once

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace quillet {

class Machine;

/// A ray in world space (direction of unit length).
struct Ray {
    Vec3 origin{0.0f};
    Vec3 direction{0.0f, 0.0f, 1.0f};
};

/// A view of the world from the object, looking along its forward (+Z), with +Y up. It projects
/// points for game rules (what the camera sees) the same with or without a window; the screen
/// is the machine's (DeviceInfo::screenWidth × screenHeight, origin bottom left).
class Camera final : public Component {
public:
    bool orthographic = false;
    /// Half the view's height in world units, for an orthographic camera.
    float orthographicSize = 5.0f;
    /// The vertical view angle in degrees, for a perspective camera.
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    /// What the picture shows where nothing is drawn.
    Color backgroundColor{0.13f, 0.14f, 0.17f, 1.0f};

    static void Describe(Fields<Camera>& f) {
        f.add("orthographic", &Camera::orthographic)
            .add("orthographicSize", &Camera::orthographicSize)
            .add("fieldOfView", &Camera::fieldOfView)
            .add("nearClipPlane", &Camera::nearClipPlane)
            .add("farClipPlane", &Camera::farClipPlane)
            .add("backgroundColor", &Camera::backgroundColor);
    }

    /// The main camera: the first enabled one tagged "MainCamera", else the first on an object
    /// named "Main Camera"; null when there is none.
    static Camera* main(Machine& machine);

    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    /// x, y across the view from 0 to 1 (outside it beyond), z the distance in front of the
    /// camera (negative behind it).
    Vec3 WorldToViewportPoint(const Vec3& world) const;
    /// The same in pixels.
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    /// The world point at viewport (x, y) and z in front of the camera.
    Vec3 ViewportToWorldPoint(const Vec3& viewport) const;
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;
    /// The ray through a viewport or screen point, from the near plane.
    Ray ViewportPointToRay(const Vec2& viewport) const;
    Ray ScreenPointToRay(const Vec2& screen) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    Vec2 HalfExtentAt(float depth) const;
};

}  // namespace quillet
