#include "engine/ui/ScrollList.h"

#include <algorithm>

#include "engine/GameObject.h"

namespace quillet::ui {

Rect ScrollList::UnscrolledChildRect(const Widget& child, float& cursor) const {
    Rect view = rect();
    Rect r = child.LayoutIn(view);
    if (stack) {
        r.y = view.y + cursor;
        cursor += r.height + spacing;
    }
    return r;
}

float ScrollList::contentHeight() const {
    Rect view = rect();
    float cursor = 0, bottom = 0;
    for (Transform* t : transform().children()) {
        GameObject& o = t->gameObject();
        if (o.isDestroyed() || !o.activeSelf()) continue;
        auto* w = o.GetComponent<Widget>();
        if (!w) continue;
        Rect r = UnscrolledChildRect(*w, cursor);
        bottom = std::max(bottom, r.y + r.height - view.y);
    }
    return bottom;
}

Rect ScrollList::ChildRect(const Widget& child) const {
    Rect view = rect();
    float range = std::max(0.0f, contentHeight() - view.height);
    float offset = std::clamp(scrollPosition, 0.0f, 1.0f) * range;
    const Widget& own = child.layout();
    float cursor = 0;
    Rect r = own.LayoutIn(view);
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
    r.y -= offset;
    return r;
}

void ScrollList::ScrollBy(float pixels) {
    float range = contentHeight() - rect().height;
    if (range <= 0) {
        scrollPosition = 0;
        return;
    }
    scrollPosition = std::clamp(scrollPosition + pixels / range, 0.0f, 1.0f);
}

}  // namespace quillet::ui
