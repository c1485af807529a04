#pragma once

#include <vector>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace quillet {

/// A line through points, in world space or the object's own. Drawn by the windowed client.
class LineRenderer final : public Component {
public:
    std::vector<Vec3> positions;
    bool useWorldSpace = true;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor = Color::White();
    Color endColor = Color::White();

    static void Describe(Fields<LineRenderer>& f) {
        f.add("positions", &LineRenderer::positions)
            .add("useWorldSpace", &LineRenderer::useWorldSpace)
            .add("startWidth", &LineRenderer::startWidth)
            .add("endWidth", &LineRenderer::endWidth)
            .add("startColor", &LineRenderer::startColor)
            .add("endColor", &LineRenderer::endColor);
    }

    int positionCount() const { return static_cast<int>(positions.size()); }
    /// New points are at the origin; a negative count is none.
    void SetPositionCount(int count);
    /// Ignored outside 0..positionCount-1.
    void SetPosition(int index, const Vec3& p);
    Vec3 GetPosition(int index) const;
};

}  // namespace quillet
