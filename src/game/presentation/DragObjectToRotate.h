#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/Transform.h"
#include "engine/ui/DragHandler.h"

namespace quillet {

/// Sits on a widget (the lobby's hero preview) and turns `targetTransform` about the world up
/// axis while the pointer drags across it.
class DragObjectToRotate : public Component, public ui::DragHandler {
public:
    Ref<Transform> targetTransform;

    /// Degrees per window pixel per second of frame time, negative so a drag to the right turns
    /// the object's front to the right.
    static constexpr float kDegreesPerPixelRate = -0.005f;

    /// Turns by (delta x / frame time) * -0.005 degrees. A frame of no time (the first one, or
    /// a paused clock) turns nothing instead of dividing by zero.
    void OnDrag(Vec2 deltaPixels) override;

    static void Describe(Fields<DragObjectToRotate>& f) {
        f.add("targetTransform", &DragObjectToRotate::targetTransform);
    }
};

}  // namespace quillet
