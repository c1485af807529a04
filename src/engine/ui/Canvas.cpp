/*
 * Converts window sizes to the fixed-height reference frame. rect() reads the machine's screen
 * size through ReferenceRect, which takes its width from ReferenceWidth.
 */
#include "engine/ui/Canvas.h"

#include "engine/DeviceInfo.h"
#include "engine/GameObject.h"
#include "engine/Machine.h"

namespace quillet::ui {

bool Canvas::shown() const {
    return isActiveAndEnabled();
}

Rect Canvas::rect() const {
    return ReferenceRect(machine().device());
}

float Canvas::ReferenceWidth(float windowWidth, float windowHeight) {
    // The negated comparisons also catch NaN, so a window without a usable size gets the 16:9
    // width instead of a division by zero. A 1440x1080 window gives 720 * 1440 / 1080 = 960.
    if (!(windowWidth > 0) || !(windowHeight > 0)) return kReferenceWidth;
    return kReferenceHeight * windowWidth / windowHeight;
}

float Canvas::Scale(float windowWidth, float windowHeight) {
    if (!(windowWidth > 0) || !(windowHeight > 0)) return 1.0f;
    return windowHeight / kReferenceHeight;
}

Rect Canvas::ReferenceRect(const DeviceInfo& device) {
    return {0, 0,
            ReferenceWidth(static_cast<float>(device.screenWidth),
                           static_cast<float>(device.screenHeight)),
            kReferenceHeight};
}

}  // namespace quillet::ui
