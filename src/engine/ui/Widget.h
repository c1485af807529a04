#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Math.h"
#include "engine/ui/Rect.h"

namespace quillet::ui {

class Canvas;

/// Layout of a widget in the 1280x720 reference frame (origin top left, y down), relative to its
/// parent's rect: the anchors are fractions of the parent rect (0,0 top left, 1,1 bottom right);
/// the rect's size is the anchor span plus `size`; `position` is the offset of the pivot (a
/// fraction of the own rect) from the anchor point (the anchor span interpolated at the pivot).
/// A widget whose parent object has no widget lays out in its Canvas's full reference rect.
///
/// The base of every widget kind, and a plain container as "Widget". When one object carries
/// several widget components (an Image and a Button), the first one's layout is the object's:
/// give the layout fields to that one.
class Widget : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position{0.0f, 0.0f};
    Vec2 size{100.0f, 100.0f};
    /// Whether pointer hits stop at this widget. Off for plain containers and texts by default.
    bool raycastTarget = false;

    /// The widget's rect in reference pixels, from its parents (and an enclosing scroll list).
    Rect rect() const;
    /// This layout applied inside a given parent rect.
    Rect LayoutIn(const Rect& parent) const;
    /// The widget that carries this object's layout (the first widget component of the object).
    const Widget& layout() const;
    /// The nearest widget on a parent object, or null at the top of a canvas.
    Widget* parentWidget() const;
    /// The canvas this widget is drawn on (on this object or above), or null.
    Canvas* canvas() const;

    /// Sets anchors, pivot, position and size in one call (for code-built trees).
    void SetLayout(Vec2 anchorMinValue, Vec2 anchorMaxValue, Vec2 pivotValue, Vec2 positionValue,
                   Vec2 sizeValue);

    static void Describe(Fields<Widget>& f) { DescribeLayout(f); }

protected:
    /// The layout fields, shared by every widget kind's field table.
    template <typename T>
    static void DescribeLayout(Fields<T>& f) {
        f.template add<Vec2>("anchorMin", &Widget::anchorMin)
            .template add<Vec2>("anchorMax", &Widget::anchorMax)
            .template add<Vec2>("pivot", &Widget::pivot)
            .template add<Vec2>("position", &Widget::position)
            .template add<Vec2>("size", &Widget::size)
            .template add<bool>("raycastTarget", &Widget::raycastTarget);
    }
};

}  // namespace quillet::ui
