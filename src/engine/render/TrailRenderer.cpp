/*
 * Each late update drops points that have grown too old and adds one once the object has moved far
 * enough.
 */
#include "engine/render/TrailRenderer.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"

namespace quillet {

namespace {
constexpr size_t kMaxPoints = 1024;  // an endless trail keeps its newest points
}

void TrailRenderer::LateUpdate() {
    double now = machine().clock().time();
    while (!points_.empty() && now - points_.front().time > time) points_.pop_front();
    // Old points are removed before this test, so a trail that stops emitting still fades out.
    if (!emitting) return;
    Vec3 at = transform().position();
    if (points_.empty() || math::Distance(points_.back().position, at) >= minVertexDistance)
        points_.push_back({at, now});
    while (points_.size() > kMaxPoints) points_.pop_front();
}

}  // namespace quillet
