/*
 * Turns the state of two joysticks and the fire button into circles on ImGui's foreground list,
 * which lies over ImGui's windows. Positions are worked out in screen points and converted to
 * ImGui's display as each circle is drawn. Nothing is kept between calls, so the controls must be
 * painted anew in each frame, before that frame is rendered.
 */
#include "render/input/TouchControlsPainter.h"

#include <algorithm>

#include "imgui.h"
#include "render/input/VirtualJoystick.h"

namespace quillet::render {

namespace {

ImU32 Colour(float r, float g, float b, float a) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a));
}

}  // namespace

void TouchControlsPainter::Paint(const VirtualJoystick& moveStick, const VirtualJoystick& aimStick,
                                 bool firing, int screenWidth, int screenHeight) const {
    if (!ImGui::GetCurrentContext()) return;
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    ImVec2 display = ImGui::GetIO().DisplaySize;
    float sx = display.x / static_cast<float>(screenWidth);
    float sy = display.y / static_cast<float>(screenHeight);
    auto to = [&](const Vec2& p) { return ImVec2(p.x * sx, p.y * sy); };
    // One common scale keeps the circles round when the display is stretched: 1280x720 points on a
    // 1920x720 display give sx 1.5 and sy 1, so radii use 1.
    float scale = std::min(sx, sy);
    float w = static_cast<float>(screenWidth), h = static_cast<float>(screenHeight);

    auto stick = [&](const VirtualJoystick& s, const Vec2& rest) {
        bool held = s.held();
        Vec2 centre = held ? s.centre() : rest;
        Vec2 knob = held ? s.knob() : rest;
        float r = s.radius() * scale;
        draw->AddCircleFilled(to(centre), r, Colour(1, 1, 1, held ? 0.16f : 0.07f), 48);
        draw->AddCircle(to(centre), r, Colour(1, 1, 1, held ? 0.45f : 0.2f), 48, 2.0f * scale);
        draw->AddCircleFilled(to(knob), 0.42f * r, Colour(1, 1, 1, held ? 0.55f : 0.22f), 32);
    };
    // Resting places show where the sticks are; a held stick is drawn where its finger went down.
    stick(moveStick, {0.16f * w, 0.74f * h});
    stick(aimStick, {0.78f * w, 0.74f * h});

    // A radius share of 0.1 on a 1280x720 screen gives 72 points, in landscape and portrait alike.
    float side = std::min(w, h);
    Vec2 fire(fireCentre_.x * w, fireCentre_.y * h);
    float r = fireRadius_ * side * scale;
    draw->AddCircleFilled(to(fire), r, Colour(0.9f, 0.25f, 0.2f, firing ? 0.7f : 0.35f), 40);
    draw->AddCircle(to(fire), r, Colour(1, 1, 1, 0.5f), 40, 2.0f * scale);
    draw->AddCircleFilled(to(fire), 0.35f * r, Colour(1, 1, 1, firing ? 0.8f : 0.45f), 24);
}

}  // namespace quillet::render
