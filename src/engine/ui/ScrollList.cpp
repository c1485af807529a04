/*
 * Lays out a list's children and turns scrollPosition into an offset. UnscrolledChildRect places
 * one child; ContentEnd runs it over the active children to measure the content, and ChildRect
 * runs it again up to the wanted child and then subtracts the scroll. Nothing is cached, so each
 * query walks the children anew.
 */
#include "engine/ui/ScrollList.h"

#include <algorithm>

#include "engine/GameObject.h"

namespace quillet::ui {

// When stacking, `cursor` carries the next free position from call to call: start it at 0 and pass
// the children in order. Heights 40 and 60 with spacing 10 give tops 0 and 50 and leave the cursor
// at 120.
Rect ScrollList::UnscrolledChildRect(const Widget& child, float& cursor) const {
    Rect view = rect();
    Rect r = child.LayoutIn(view);
    if (stack) {
        if (horizontal) {
            r.x = view.x + cursor;
            cursor += r.width + spacing;
        } else {
            r.y = view.y + cursor;
            cursor += r.height + spacing;
        }
    }
    return r;
}

// Measures to the farthest child's end rather than to the cursor, so the spacing after the last
// stacked child does not count. The axis is a parameter because contentHeight needs the vertical
// extent even of a horizontal list.
float ScrollList::ContentEnd(bool alongX) const {
    Rect view = rect();
    float cursor = 0, end = 0;
    for (Transform* t : transform().children()) {
        GameObject& o = t->gameObject();
        if (o.isDestroyed() || !o.activeSelf()) continue;
        auto* w = o.GetComponent<Widget>();
        if (!w) continue;
        Rect r = UnscrolledChildRect(*w, cursor);
        end =
            alongX ? std::max(end, r.x + r.width - view.x) : std::max(end, r.y + r.height - view.y);
    }
    return end;
}

float ScrollList::contentHeight() const {
    return ContentEnd(false);
}

float ScrollList::contentLength() const {
    return ContentEnd(horizontal);
}

float ScrollList::viewLength() const {
    Rect view = rect();
    return horizontal ? view.width : view.height;
}

Rect ScrollList::ChildRect(const Widget& child) const {
    float range = std::max(0.0f, contentLength() - viewLength());
    // Content 500 long in a view of 300 has a range of 200, so position 0.5 shifts the children by
    // 100.
    float offset = std::clamp(scrollPosition, 0.0f, 1.0f) * range;
    const Widget& own = child.layout();
    float cursor = 0;
    Rect r = own.LayoutIn(rect());
    // Only a direct child has a place in the stack. Others, and inactive children the loop skips,
    // keep their plain layout in the viewport.
    if (stack && own.transform().parent() == &transform()) {
        for (Transform* t : transform().children()) {
            GameObject& o = t->gameObject();
            if (o.isDestroyed() || !o.activeSelf()) continue;
            auto* w = o.GetComponent<Widget>();
            if (!w) continue;
            Rect placed = UnscrolledChildRect(*w, cursor);
            if (w == &own) {
                r = placed;
                break;
            }
        }
    }
    if (horizontal)
        r.x -= offset;
    else
        r.y -= offset;
    return r;
}

void ScrollList::ScrollBy(float pixels) {
    if (!scrollable) return;
    float range = contentLength() - viewLength();
    if (range <= 0) {
        scrollPosition = 0;
        return;
    }
    // The position is a fraction of the range, so 50 pixels over a range of 200 add 0.25.
    scrollPosition = std::clamp(scrollPosition + pixels / range, 0.0f, 1.0f);
}

}  // namespace quillet::ui
