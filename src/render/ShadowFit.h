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

/// The world box around a solid (by its primitive's corners; a named mesh by a unit box).
Bounds SolidBox(const Solid& solid);
/// The world box around the solids.
Bounds SolidBounds(const std::vector<Solid>& solids);
/// Takes the shadow casting off the solids whose tops are the lowest of all casters (the floor):
/// their shadows could only fall below their own tops, where nothing is seen, and in a shadow
/// map spanning the arena they are most of its work.
void SkipGroundCasters(std::vector<Solid>& solids);

/// The light's view and projection for a shadow map of `resolution` texels: it covers the part
/// of the scene the camera sees (the camera's view cut between the lowest and highest solids)
/// and in depth every solid that may throw a shadow into it. `lightDirection` is where the
/// light travels (towards the ground).
Mat4 FitShadow(const CameraView& camera, const Vec3& lightDirection, const Bounds& scene,
               int resolution);

}  // namespace quillet::render
