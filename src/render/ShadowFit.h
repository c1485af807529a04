#pragma once

#include <vector>

#include "engine/Math.h"
#include "render/CameraView.h"
#include "render/SceneFrame.h"

namespace quillet::render {

/// An axis-aligned box in world space; empty until something is added.
struct Bounds {
    Vec3 min{1e30f};
    Vec3 max{-1e30f};
    bool empty() const { return min.x > max.x; }
    void Add(const Vec3& p) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
};

/// The world box around the solids (each by its primitive's corners; named meshes by a unit box).
Bounds SolidBounds(const std::vector<Solid>& solids);

/// The light's view and projection for a shadow map of `resolution` texels: it covers the part
/// of the scene the camera sees (the camera's view cut between the lowest and highest solids)
/// and in depth every solid that may throw a shadow into it. `lightDirection` is where the
/// light travels (towards the ground).
Mat4 FitShadow(const CameraView& camera, const Vec3& lightDirection, const Bounds& scene,
               int resolution);

}  // namespace quillet::render
