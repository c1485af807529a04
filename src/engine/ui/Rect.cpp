/*
 * Computes the overlap of two rects.
 */
#include "engine/ui/Rect.h"

#include <algorithm>

namespace quillet::ui {

Rect Rect::Intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
    // Spans 0 to 10 and 20 to 30 give x0 = 20 and x1 = 10; the width becomes 0, not -10.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace quillet::ui
