#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/Color.h"
#include "engine/Math.h"
#include "engine/render/MeshRenderer.h"

namespace quillet {
class Component;
class Machine;
}  // namespace quillet

namespace quillet::render {

/// One solid to draw: a primitive (unit size, centred on its origin) or a named mesh from
/// content, placed by `model`.
struct DrawItem {
    PrimitiveKind primitive = PrimitiveKind::Box;
    std::string mesh;  // the named mesh when primitive is None
    glm::mat4 model{1.0f};
    Color color = Color::White();
    /// Lit by its own colour (muzzle flashes, beads, shields); still shaded by alpha.
    bool emissive = false;
    bool castsShadow = true;
    /// The surface's look: x the MaterialKind, yzw its numbers (all 0: plain).
    Vec4 material{0.0f};
    /// A rim light in this colour, `a` its strength (0: none).
    Color rim{0.0f, 0.0f, 0.0f, 0.0f};
};

/// A ribbon through world points that faces the camera (lines, trails, tracers).
struct Ribbon {
    std::vector<Vec3> points;
    std::vector<float> widths;  // one per point
    std::vector<Color> colors;  // one per point
    /// A soft halo this many times as wide around the ribbon (0: none), added to what is behind.
    float glow = 0.0f;
};

/// A camera-facing square of a particle.
struct Sprite {
    Vec3 position{0.0f};
    float size = 0.1f;
    Color color = Color::White();
    /// 0 blends over what is behind, 1 adds to it (light: flashes, sparks, glints).
    float additive = 0.0f;
    /// 1 for a four-pointed star instead of a soft disc (glints, flashes).
    float star = 0.0f;
};

/// A passing light (a flash, a bolt, a blast): the ground around it glows in its colour.
struct PointLight {
    Vec3 position{0.0f};
    Color color = Color::White();  // rgb times intensity
    float radius = 4.0f;
};

/// What one frame draws of the 3D world. Collectors add to it before the scene renderer adds the
/// remaining components; a component a collector has drawn goes into `handled` and the renderer
/// leaves it alone.
struct DrawList {
    std::vector<DrawItem> items;
    std::vector<Ribbon> ribbons;
    std::vector<Sprite> sprites;
    std::vector<PointLight> lights;
    std::unordered_set<const Component*> handled;

    void Clear() {
        items.clear();
        ribbons.clear();
        sprites.clear();
        lights.clear();
        handled.clear();
    }
};

/// Adds the look of some kind of object (characters, say) to a frame's draw list. It reads the
/// machine and changes nothing in it.
class DrawCollector {
public:
    virtual ~DrawCollector() = default;
    /// `realTime` is the window's wall-clock seconds, for purely visual motion.
    virtual void Collect(Machine& machine, double realTime, DrawList& out) = 0;
};

}  // namespace quillet::render
