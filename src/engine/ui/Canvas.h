#pragma once

#include "engine/Component.h"
#include "engine/Fields.h"
#include "engine/ui/Rect.h"

namespace quillet {
struct DeviceInfo;
}

namespace quillet::ui {

/// A screen layer: the root of a widget tree, shown while its object is active. Canvases draw in
/// ascending `sortOrder`, equal orders in scene (creation) order; later ones are on top.
///
/// Scale rule: the reference frame is 720 pixels high; it scales uniformly to the window so that
/// its height matches the window's (scale = windowHeight / 720), and its width is the window's
/// width at that scale (1280 at 16:9, wider or narrower otherwise). Widgets anchored to the right
/// or bottom edge therefore stay on that edge, and nothing is stretched.
class Canvas : public Component {
public:
    static constexpr float kReferenceWidth = 1280.0f;
    static constexpr float kReferenceHeight = 720.0f;

    int sortOrder = 0;

    /// Shown = its object is active in the hierarchy.
    bool shown() const;
    /// The full reference rect of the machine's screen: (0, 0, ReferenceWidth, 720).
    Rect rect() const;

    /// The reference frame's width for a window (720 high, the window's aspect).
    static float ReferenceWidth(float windowWidth, float windowHeight);
    /// Window pixels per reference pixel.
    static float Scale(float windowWidth, float windowHeight);
    static Rect ReferenceRect(const DeviceInfo& device);

    static void Describe(Fields<Canvas>& f) { f.add("sortOrder", &Canvas::sortOrder); }
};

}  // namespace quillet::ui
