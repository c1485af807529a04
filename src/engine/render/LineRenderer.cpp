#include "engine/render/LineRenderer.h"

#include <algorithm>

namespace quillet {

void LineRenderer::SetPositionCount(int count) {
    // A line of a million points is a bug upstream, not a drawing.
    constexpr int kMaxPoints = 1 << 16;
    positions.resize(static_cast<size_t>(std::clamp(count, 0, kMaxPoints)), Vec3(0.0f));
}

void LineRenderer::SetPosition(int index, const Vec3& p) {
    if (index >= 0 && index < positionCount()) positions[static_cast<size_t>(index)] = p;
}

Vec3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) return Vec3(0.0f);
    return positions[static_cast<size_t>(index)];
}

}  // namespace quillet
