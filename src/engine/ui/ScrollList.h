#pragma once

#include "engine/ui/Widget.h"

namespace quillet::ui {

/// A viewport over its children, clipped to its rect: vertical by default, side to side with
/// `horizontal`. The children lay out in the viewport, moved back along the list by
/// scrollPosition (0 = start, 1 = end) times the length that does not fit. With `stack` the
/// active children are placed one after another in child order (each keeps its own size and
/// cross-axis layout), `spacing` apart. A drag or the mouse wheel over it scrolls, unless
/// `scrollable` is off (a popup switches it off while it opens).
class ScrollList : public Widget {
public:
    ScrollList() { raycastTarget = true; }

    float scrollPosition = 0.0f;
    bool stack = false;
    bool horizontal = false;
    bool scrollable = true;
    float spacing = 0.0f;
    /// Reference pixels one wheel step moves.
    float wheelStep = 40.0f;

    /// The length of the children's content along the list (from the viewport's start to the
    /// farthest child's end).
    float contentLength() const;
    /// The viewport's length along the list.
    float viewLength() const;
    /// The height of the children's content (from the viewport's top to the lowest child's bottom).
    float contentHeight() const;
    /// The rect of a child object's layout inside the list (scroll applied).
    Rect ChildRect(const Widget& child) const;
    /// Scrolls by reference pixels (positive moves the content up, or left), clamped to the ends.
    /// Nothing while not scrollable.
    void ScrollBy(float pixels);

    static void Describe(Fields<ScrollList>& f) {
        DescribeLayout(f);
        f.add("scrollPosition", &ScrollList::scrollPosition)
            .add("stack", &ScrollList::stack)
            .add("horizontal", &ScrollList::horizontal)
            .add("scrollable", &ScrollList::scrollable)
            .add("spacing", &ScrollList::spacing)
            .add("wheelStep", &ScrollList::wheelStep);
    }

private:
    Rect UnscrolledChildRect(const Widget& child, float& cursor) const;
    float ContentEnd(bool alongX) const;
};

}  // namespace quillet::ui
