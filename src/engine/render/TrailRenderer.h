#pragma once

#include <deque>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace quillet {

/// A streak behind a moving object: it drops a point wherever the object has moved
/// `minVertexDistance` since the last one, and forgets points older than `time` seconds.
/// Drawn by the windowed client. Clear() wipes it: a pooled copy taken again clears its trails,
/// or it streaks from where it was put away.
class TrailRenderer final : public Component {
public:
    float time = 5.0f;
    float minVertexDistance = 0.1f;
    float startWidth = 0.1f;
    float endWidth = 0.0f;
    Color color = Color::White();
    bool emitting = true;

    static void Describe(Fields<TrailRenderer>& f) {
        f.add("time", &TrailRenderer::time)
            .add("minVertexDistance", &TrailRenderer::minVertexDistance)
            .add("startWidth", &TrailRenderer::startWidth)
            .add("endWidth", &TrailRenderer::endWidth)
            .add("color", &TrailRenderer::color)
            .add("emitting", &TrailRenderer::emitting);
    }

    struct Point {
        Vec3 position;
        double time;  // scaled game time it was dropped
    };
    const std::deque<Point>& points() const { return points_; }
    int positionCount() const { return static_cast<int>(points_.size()); }
    void Clear() { points_.clear(); }

    void LateUpdate() override;

private:
    std::deque<Point> points_;
};

}  // namespace quillet
