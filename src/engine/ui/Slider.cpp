/*
 * Keeps a slider's value in its range and converts it to and from a fraction. A pointer position
 * passes through SetFromPoint and SetNormalizedValue into SetValue, the one place that stores the
 * value and notifies.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace quillet::ui {

void Slider::SetValue(float v) {
    // NaN would slip through the clamp and, never being equal to the stored value, notify on every
    // call.
    if (!std::isfinite(v)) return;
    // The limits may be given in reverse, but std::clamp needs them in order.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::clamp(std::round(v), std::ceil(lo), std::floor(hi));
    if (v == value) return;
    value = v;
    if (auto changed = onValueChanged) changed(value);
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0.0f;
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) {
    if (!std::isfinite(t)) return;
    // Also works for a reversed range: from 10 to 0, a fraction of 0.25 gives 7.5.
    SetValue(minValue + std::clamp(t, 0.0f, 1.0f) * (maxValue - minValue));
}

void Slider::SetFromPoint(Vec2 referencePoint) {
    Rect r = rect();
    float t = r.width > 0 ? (referencePoint.x - r.x) / r.width : 0.0f;
    SetNormalizedValue(t);
}

}  // namespace quillet::ui
