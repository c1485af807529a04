#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/Color.h"
#include "engine/ui/Widget.h"

namespace quillet::ui {

/// A coloured shape filling the widget's rect. `sprite` names the shape:
///   ""        a solid rectangle
///   "rounded" a rectangle with rounded corners (a quarter of the shorter side, at most 16)
///   "circle"  a filled circle (ellipse) inscribed in the rect
///   "ring"    the outline of that circle
/// and icons drawn as shapes: "arrow_left", "arrow_right", "arrow_up", "arrow_down" (triangles),
/// "cross", "check", "plus", "minus", "pause", "play", "star", "heart", "menu", "coin", "gem",
/// "shield", "skull", the faces "face_happy", "face_angry", "face_sad", "face_surprised", and
/// "crosshair", "assist", "burst", "fall", "mine", "turret", "crown", "trophy", "medal", "video",
/// "exit", "joystick", "spinner", and the skill pictures "drop", "shot_double", "shot_triple",
/// "eye", "heart_half", "heart_plus", "heart_up", "orbit", "blade", "grenade", "bolt", "missile",
/// "mech", "speed". An unknown name draws as "rounded".
/// `fillAmount` (0..1) draws only the left part of the shape, for bars; the "spinner" (eight dots
/// round a circle) instead draws its brightest dot at the turn the fill gives.
class Image : public Widget {
public:
    Image() { raycastTarget = true; }

    Color color = Color::White();
    std::string sprite;
    float fillAmount = 1.0f;

    /// The names the painter knows, for content checks.
    static bool KnownSprite(const std::string& name);
    static std::span<const std::string_view> KnownSprites();

    static void Describe(Fields<Image>& f) {
        DescribeLayout(f);
        f.add("color", &Image::color)
            .add("sprite", &Image::sprite)
            .add("fillAmount", &Image::fillAmount);
    }
};

}  // namespace quillet::ui
