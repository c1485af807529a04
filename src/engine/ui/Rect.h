#pragma once

#include "engine/Math.h"

namespace quillet::ui {

/// An axis-aligned rectangle in reference pixels: origin top left, y down.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    Vec2 size() const { return {width, height}; }
    /// Edges included on the top left, excluded on the bottom right, so two touching rects never
    /// both contain a point.
    bool Contains(Vec2 p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    /// The overlap of two rects (zero-sized when they do not meet).
    Rect Intersect(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

}  // namespace quillet::ui
