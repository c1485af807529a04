#pragma once

#include "engine/ui/Widget.h"

namespace quillet::ui {

/// A vertical viewport over its children, clipped to its rect. The children lay out in the
/// viewport, moved up by scrollPosition (0 = top, 1 = bottom) times the height that does not fit.
/// With `stack` the active children are placed one below another in child order (each keeps its
/// own height and horizontal layout), `spacing` apart. A drag or the mouse wheel over it scrolls.
class ScrollList : public Widget {
public:
    ScrollList() { raycastTarget = true; }

    float scrollPosition = 0.0f;
    bool stack = false;
    float spacing = 0.0f;
    /// Reference pixels one wheel step moves.
    float wheelStep = 40.0f;

    /// The height of the children's content (from the viewport's top to the lowest child's bottom).
    float contentHeight() const;
    /// The rect of a child object's layout inside the list (scroll applied).
    Rect ChildRect(const Widget& child) const;
    /// Scrolls by reference pixels (positive moves the content up), clamped to the ends.
    void ScrollBy(float pixels);

    static void Describe(Fields<ScrollList>& f) {
        DescribeLayout(f);
        f.add("scrollPosition", &ScrollList::scrollPosition)
            .add("stack", &ScrollList::stack)
            .add("spacing", &ScrollList::spacing)
            .add("wheelStep", &ScrollList::wheelStep);
    }

private:
    Rect UnscrolledChildRect(const Widget& child, float& cursor) const;
};

}  // namespace quillet::ui
