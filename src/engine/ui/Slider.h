#pragma once

#include <functional>

#include "engine/Color.h"
#include "engine/ui/Widget.h"

namespace quillet::ui {

/// A horizontal slider between minValue and maxValue; a pointer held on it sets the value from
/// its x position.
class Slider : public Widget {
public:
    Slider() { raycastTarget = true; }

    bool interactable = true;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float value = 0.0f;
    /// Values snap to whole numbers.
    bool wholeNumbers = false;
    Color color{0.2f, 0.45f, 0.8f, 1.0f};
    std::function<void(float)> onValueChanged;

    /// Clamps (and snaps) the value, stores it, and calls onValueChanged when it changed.
    void SetValue(float v);
    /// The value as a fraction of the range (0 when the range is empty).
    float normalizedValue() const;
    void SetNormalizedValue(float t);
    /// Sets the value from a reference point over the slider's rect.
    void SetFromPoint(Vec2 referencePoint);

    static void Describe(Fields<Slider>& f) {
        DescribeLayout(f);
        f.add("interactable", &Slider::interactable)
            .add("minValue", &Slider::minValue)
            .add("maxValue", &Slider::maxValue)
            .add("value", &Slider::value)
            .add("wholeNumbers", &Slider::wholeNumbers)
            .add("color", &Slider::color);
    }
};

}  // namespace quillet::ui
