#pragma once

#include "engine/Math.h"

namespace quillet::ui {

/// Implemented by a component on a widget's object to receive pointer drags that start on that
/// widget (or on a widget below it that does not take the drag itself).
class DragHandler {
public:
    virtual ~DragHandler() = default;
    /// The pointer moved by this many window pixels while held.
    virtual void OnDrag(Vec2 deltaPixels) = 0;
};

}  // namespace quillet::ui
