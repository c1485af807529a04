/*
 * Turns anchors, pivot, position and size into a rect by recursing up the object tree until a
 * canvas or the machine's reference rect gives a base. Nothing is cached, so a change to a
 * parent's layout shows at the next call. A scroll list on the way up takes over and places the
 * child itself.
 */
#include "engine/ui/Widget.h"

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ScrollList.h"

namespace quillet::ui {

const Widget& Widget::layout() const {
    const Widget* first = gameObject().GetComponent<Widget>();
    return first ? *first : *this;
}

Rect Widget::LayoutIn(const Rect& parent) const {
    Vec2 lo{parent.x + anchorMin.x * parent.width, parent.y + anchorMin.y * parent.height};
    Vec2 hi{parent.x + anchorMax.x * parent.width, parent.y + anchorMax.y * parent.height};
    Vec2 span = hi - lo;
    // With equal anchors the span is 0 and size is the whole extent. Anchors 0 and 1 in a parent
    // 400 wide with a size.x of -20 give 380.
    Vec2 extent = span + size;
    Vec2 pivotPoint = lo + span * pivot + position;
    return {pivotPoint.x - pivot.x * extent.x, pivotPoint.y - pivot.y * extent.y, extent.x,
            extent.y};
}

Rect Widget::rect() const {
    const Widget& own = layout();
    // Later widgets on an object take the first one's rect and ignore their own layout fields.
    if (&own != this) return own.rect();
    // The nearest ancestor that lays out children: a scroll list, a widget, or the canvas.
    for (Transform* t = transform().parent(); t; t = t->parent()) {
        GameObject& o = t->gameObject();
        if (auto* list = o.GetComponent<ScrollList>()) return list->ChildRect(*this);
        if (auto* w = o.GetComponent<Widget>()) return LayoutIn(w->rect());
        if (auto* c = o.GetComponent<Canvas>()) return LayoutIn(c->rect());
    }
    // Reached only when no ancestor gives a rect: the widget is on the canvas object itself, or
    // has no canvas at all.
    if (auto* c = gameObject().GetComponent<Canvas>()) return LayoutIn(c->rect());
    return LayoutIn(Canvas::ReferenceRect(machine().device()));
}

Widget* Widget::parentWidget() const {
    for (Transform* t = transform().parent(); t; t = t->parent()) {
        GameObject& o = t->gameObject();
        if (auto* w = o.GetComponent<Widget>()) return w;
        if (o.GetComponent<Canvas>()) return nullptr;
    }
    return nullptr;
}

Canvas* Widget::canvas() const {
    return gameObject().GetComponentInParent<Canvas>();
}

void Widget::SetLayout(Vec2 anchorMinValue, Vec2 anchorMaxValue, Vec2 pivotValue,
                       Vec2 positionValue, Vec2 sizeValue) {
    anchorMin = anchorMinValue;
    anchorMax = anchorMaxValue;
    pivot = pivotValue;
    position = positionValue;
    size = sizeValue;
}

}  // namespace quillet::ui
