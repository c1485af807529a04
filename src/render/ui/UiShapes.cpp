/*
 * Draws the UI's icons from plain geometry, so they need no image files and can be drawn at any
 * size. DrawShape picks a branch by sprite name and composes the icon from small helpers that take
 * positions as fractions of the target rect, so an icon stretches with its box. Round parts given
 * by a radius stay round. Most of an icon takes the caller's colour or a Shade of it, with a few
 * fixed accents. Later parts cover earlier ones, so the order within a branch matters. Path points
 * gather in the draw list until a stroke or fill uses them up, so each run must end in one.
 */
#include "render/ui/UiShapes.h"

#include <algorithm>
#include <cmath>

namespace quillet::render {

namespace {

constexpr float kPi = 3.14159265f;

// Maps fractions of the rect to a point: (0.5, 0.5) between (10, 10) and (50, 30) gives (30, 20).
// Nothing is clamped, so a fraction above 1 lands outside the rect.
ImVec2 Lerp(ImVec2 min, ImVec2 max, float u, float v) {
    return {min.x + (max.x - min.x) * u, min.y + (max.y - min.y) * v};
}

/// A polygon given in unit coordinates of the rect (0..1 both ways), filled as a fan from its
/// first point, which suits the star-shaped outlines used here.
void FillFan(ImDrawList& list, ImVec2 min, ImVec2 max, const ImVec2* unit, int count, ImU32 color) {
    // The first point is the hub and the others are the outline. Count points give count - 2
    // triangles and the last outline point is not joined to the first, so a closed shape has to
    // repeat its first outline point at the end.
    ImVec2 c = Lerp(min, max, unit[0].x, unit[0].y);
    for (int i = 1; i + 1 < count; ++i)
        list.AddTriangleFilled(c, Lerp(min, max, unit[i].x, unit[i].y),
                               Lerp(min, max, unit[i + 1].x, unit[i + 1].y), color);
}

// Takes two opposite corners as fractions, not a corner and a size.
void Bar(ImDrawList& list, ImVec2 min, ImVec2 max, float u0, float v0, float u1, float v1,
         ImU32 color) {
    list.AddRectFilled(Lerp(min, max, u0, v0), Lerp(min, max, u1, v1), color);
}

// The ends are fractions of the rect, but the thickness is in drawing units and does not stretch
// with it.
void Line(ImDrawList& list, ImVec2 min, ImVec2 max, float u0, float v0, float u1, float v1,
          ImU32 color, float thickness) {
    list.AddLine(Lerp(min, max, u0, v0), Lerp(min, max, u1, v1), color, thickness);
}

/// A face: the disc in the colour, features in a dark shade of it.
void Face(ImDrawList& list, ImVec2 min, ImVec2 max, ImU32 color, float stroke, int mood) {
    FillEllipse(list, min, max, color);
    ImU32 ink = Shade(color, 0.25f);
    // Eyes and mouth are sized by the width alone, so they stay circular when the rect is not
    // square and the disc becomes an ellipse.
    float w = max.x - min.x;
    auto eye = [&](float u, float v, float r) {
        ImVec2 c = Lerp(min, max, u, v);
        list.AddCircleFilled(c, w * r, ink);
    };
    switch (mood) {
        case 0:  // happy: smiling eyes and a wide smile
            eye(0.35f, 0.38f, 0.06f);
            eye(0.65f, 0.38f, 0.06f);
            // With y pointing down, angles grow clockwise on screen. From 0.15 to 0.85 of pi the
            // arc passes through the bottom of its circle, which makes a smile.
            list.PathArcTo(Lerp(min, max, 0.5f, 0.52f), w * 0.25f, 0.15f * kPi, 0.85f * kPi, 12);
            list.PathStroke(ink, 0, stroke);
            break;
        case 1:  // angry: slanted brows and a flat frown
            eye(0.36f, 0.45f, 0.055f);
            eye(0.64f, 0.45f, 0.055f);
            Line(list, min, max, 0.22f, 0.26f, 0.44f, 0.36f, ink, stroke);
            Line(list, min, max, 0.78f, 0.26f, 0.56f, 0.36f, ink, stroke);
            // From 1.2 to 1.8 of pi the arc passes through the top of its circle and so droops at
            // the ends. The centre lies low to put it on the mouth: in a square face the top is at
            // 0.86 - 0.2 = 0.66.
            list.PathArcTo(Lerp(min, max, 0.5f, 0.86f), w * 0.2f, 1.2f * kPi, 1.8f * kPi, 10);
            list.PathStroke(ink, 0, stroke);
            break;
        case 2:  // sad: drooping mouth and a tear
            eye(0.35f, 0.4f, 0.055f);
            eye(0.65f, 0.4f, 0.055f);
            list.PathArcTo(Lerp(min, max, 0.5f, 0.9f), w * 0.22f, 1.2f * kPi, 1.8f * kPi, 10);
            list.PathStroke(ink, 0, stroke);
            // The tear has a fixed blue instead of a shade of the face, so it stands out on any
            // face colour but blue.
            FillEllipse(list, Lerp(min, max, 0.68f, 0.5f), Lerp(min, max, 0.78f, 0.66f),
                        IM_COL32(96, 165, 250, 255));
            break;
        // Any mood other than 0, 1 or 2 ends up here.
        default:  // surprised: round eyes and an open mouth
            eye(0.35f, 0.36f, 0.08f);
            eye(0.65f, 0.36f, 0.08f);
            FillEllipse(list, Lerp(min, max, 0.4f, 0.56f), Lerp(min, max, 0.6f, 0.8f), ink);
            break;
    }
}

}  // namespace

// Scales red, green and blue and keeps alpha. Factors above 1 lighten, and the clamp stops a
// channel at full: 0.8 times 1.6 gives 1, not 1.28.
ImU32 Shade(ImU32 color, float factor) {
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(color);
    c.x = std::clamp(c.x * factor, 0.0f, 1.0f);
    c.y = std::clamp(c.y * factor, 0.0f, 1.0f);
    c.z = std::clamp(c.z * factor, 0.0f, 1.0f);
    return ImGui::ColorConvertFloat4ToU32(c);
}

void FillEllipse(ImDrawList& list, ImVec2 min, ImVec2 max, ImU32 color) {
    ImVec2 c{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
    float rx = (max.x - min.x) * 0.5f, ry = (max.y - min.y) * 0.5f;
    // More segments for larger ellipses: a radius of 50 gives 30, a radius of 10 would give 6 and
    // is raised to 12, and 64 is the ceiling.
    int segments = std::clamp(static_cast<int>(std::max(rx, ry) * 0.6f), 12, 64);
    for (int i = 0; i < segments; ++i) {
        // The angle stops one step short of a full turn, since the fill closes the outline itself.
        // The points run clockwise on screen, the order ImGui's smoothed fills expect.
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(segments);
        list.PathLineTo({c.x + std::cos(a) * rx, c.y + std::sin(a) * ry});
    }
    list.PathFillConvex(color);
}

// Tries the names in turn; one that matches nothing gets the rounded rect at the end, so an
// unknown sprite is still visible. Scale is window units per reference unit. Fill changes only the
// spinner; for a part-filled image UiPainter sets a clip around this call.
void DrawShape(ImDrawList& list, std::string_view sprite, ImVec2 min, ImVec2 max, ImU32 color,
               float scale, float fill) {
    float w = max.x - min.x, h = max.y - min.y;
    // An empty or inverted box draws nothing, which also keeps the radii below from turning
    // negative.
    if (w <= 0 || h <= 0) return;
    float side = std::min(w, h);
    // This width grows with the icon, 12% of its shorter side, so a 50 unit icon gets 6. The line
    // width below depends on the scale alone, so icons of different sizes share it.
    float stroke = std::max(1.0f, side * 0.12f);
    // The icons' one stroke width: 3 reference units.
    float line = std::max(1.0f, 3.0f * scale);
    if (sprite.empty()) {
        list.AddRectFilled(min, max, color);
    } else if (sprite == "circle") {
        FillEllipse(list, min, max, color);
    } else if (sprite == "ring") {
        ImVec2 c{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
        // The stroke is centred on the radius, so the radius is pulled in by half of it. With a
        // side of 100 the stroke is 12 and the radius 44, and the outer edge lies at 50. A segment
        // count of 0 lets ImGui choose.
        list.AddCircle(c, side * 0.5f - stroke * 0.5f, color, 0, stroke);
    } else if (sprite == "arrow_left") {
        list.AddTriangleFilled(Lerp(min, max, 0.15f, 0.5f), Lerp(min, max, 0.85f, 0.1f),
                               Lerp(min, max, 0.85f, 0.9f), color);
    } else if (sprite == "arrow_right" || sprite == "play") {
        list.AddTriangleFilled(Lerp(min, max, 0.85f, 0.5f), Lerp(min, max, 0.15f, 0.9f),
                               Lerp(min, max, 0.15f, 0.1f), color);
    } else if (sprite == "arrow_up") {
        list.AddTriangleFilled(Lerp(min, max, 0.5f, 0.15f), Lerp(min, max, 0.9f, 0.85f),
                               Lerp(min, max, 0.1f, 0.85f), color);
    } else if (sprite == "arrow_down") {
        list.AddTriangleFilled(Lerp(min, max, 0.5f, 0.85f), Lerp(min, max, 0.1f, 0.15f),
                               Lerp(min, max, 0.9f, 0.15f), color);
    } else if (sprite == "cross") {
        Line(list, min, max, 0.2f, 0.2f, 0.8f, 0.8f, color, stroke);
        Line(list, min, max, 0.8f, 0.2f, 0.2f, 0.8f, color, stroke);
    } else if (sprite == "check") {
        // One path instead of two lines, so the corner of the tick is joined. The flag 0 in the
        // stroke leaves the path open.
        list.PathLineTo(Lerp(min, max, 0.15f, 0.55f));
        list.PathLineTo(Lerp(min, max, 0.4f, 0.8f));
        list.PathLineTo(Lerp(min, max, 0.85f, 0.25f));
        list.PathStroke(color, 0, stroke);
    } else if (sprite == "plus") {
        Bar(list, min, max, 0.42f, 0.15f, 0.58f, 0.85f, color);
        Bar(list, min, max, 0.15f, 0.42f, 0.85f, 0.58f, color);
    } else if (sprite == "minus") {
        Bar(list, min, max, 0.15f, 0.42f, 0.85f, 0.58f, color);
    } else if (sprite == "pause") {
        Bar(list, min, max, 0.22f, 0.15f, 0.42f, 0.85f, color);
        Bar(list, min, max, 0.58f, 0.15f, 0.78f, 0.85f, color);
    } else if (sprite == "menu") {
        // Three bars 0.12 high with gaps of 0.13 between them.
        for (float v : {0.2f, 0.45f, 0.7f}) Bar(list, min, max, 0.15f, v, 0.85f, v + 0.12f, color);
    } else if (sprite == "star") {
        // The hub, ten outline points and the first of them again to close the star.
        ImVec2 pts[12];
        pts[0] = {0.5f, 0.55f};
        for (int i = 0; i <= 10; ++i) {
            // Starts at the top and turns 36 degrees a step, with even steps on the outer radius
            // and odd ones on the inner. Step 10 falls on step 0 again. The centre is at 0.55
            // because the lower tips reach less far than the top one, so the star spans about 0.05
            // to 0.95.
            float a = -kPi / 2 + kPi * static_cast<float>(i) / 5.0f;
            float r = i % 2 == 0 ? 0.5f : 0.2f;
            pts[i + 1] = {0.5f + std::cos(a) * r, 0.55f + std::sin(a) * r};
        }
        FillFan(list, min, max, pts, 12, color);
    } else if (sprite == "heart") {
        // Two overlapping ellipses make the lobes. The triangle's top edge lies inside them at
        // 0.45, so no gap shows where the parts meet.
        FillEllipse(list, Lerp(min, max, 0.05f, 0.1f), Lerp(min, max, 0.55f, 0.6f), color);
        FillEllipse(list, Lerp(min, max, 0.45f, 0.1f), Lerp(min, max, 0.95f, 0.6f), color);
        list.AddTriangleFilled(Lerp(min, max, 0.08f, 0.45f), Lerp(min, max, 0.92f, 0.45f),
                               Lerp(min, max, 0.5f, 0.92f), color);
    } else if (sprite == "coin") {
        FillEllipse(list, min, max, color);
        // The inner rim, in a darker shade, drawn over the disc.
        list.AddCircle({(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}, side * 0.33f,
                       Shade(color, 0.7f), 0, std::max(1.0f, side * 0.08f));
    } else if (sprite == "gem") {
        // The hub first, then the outline from the top and the top again to close it.
        const ImVec2 pts[] = {{0.5f, 0.55f}, {0.5f, 0.05f}, {0.9f, 0.35f},
                              {0.5f, 0.95f}, {0.1f, 0.35f}, {0.5f, 0.05f}};
        FillFan(list, min, max, pts, 6, color);
        Line(list, min, max, 0.1f, 0.35f, 0.9f, 0.35f, Shade(color, 0.75f),
             std::max(1.0f, side * 0.05f));
    } else if (sprite == "shield") {
        // Hub and outline as in the gem; eight entries give six triangles.
        const ImVec2 pts[] = {{0.5f, 0.5f},  {0.5f, 0.05f}, {0.9f, 0.2f}, {0.85f, 0.6f},
                              {0.5f, 0.95f}, {0.15f, 0.6f}, {0.1f, 0.2f}, {0.5f, 0.05f}};
        FillFan(list, min, max, pts, 8, color);
    } else if (sprite == "skull") {
        FillEllipse(list, Lerp(min, max, 0.12f, 0.05f), Lerp(min, max, 0.88f, 0.75f), color);
        // The jaw starts at 0.6, inside the skull that ends at 0.75, so the two read as one piece.
        Bar(list, min, max, 0.3f, 0.6f, 0.7f, 0.92f, color);
        ImU32 hole = Shade(color, 0.15f);
        // The eye sockets are painted in a dark shade, not cut out, and so have to come last.
        FillEllipse(list, Lerp(min, max, 0.25f, 0.3f), Lerp(min, max, 0.45f, 0.5f), hole);
        FillEllipse(list, Lerp(min, max, 0.55f, 0.3f), Lerp(min, max, 0.75f, 0.5f), hole);
    } else if (sprite == "face_happy" || sprite == "face_angry" || sprite == "face_sad" ||
               sprite == "face_surprised") {
        // These numbers must agree with the cases in Face.
        int mood = sprite == "face_happy"   ? 0
                   : sprite == "face_angry" ? 1
                   : sprite == "face_sad"   ? 2
                                            : 3;
        Face(list, min, max, color, line, mood);
    } else if (sprite == "crosshair") {
        ImVec2 c{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
        list.AddCircle(c, side * 0.32f, color, 0, line);
        // Each tick runs from near the edge to 0.3 from it and crosses the ring, which in a square
        // rect lies 0.18 from the edge.
        Line(list, min, max, 0.5f, 0.02f, 0.5f, 0.3f, color, line);
        Line(list, min, max, 0.5f, 0.7f, 0.5f, 0.98f, color, line);
        Line(list, min, max, 0.02f, 0.5f, 0.3f, 0.5f, color, line);
        Line(list, min, max, 0.7f, 0.5f, 0.98f, 0.5f, color, line);
        list.AddCircleFilled(c, std::max(1.0f, side * 0.06f), color);
    } else if (sprite == "assist") {
        // two figures side by side, the one in front brighter
        ImU32 back = Shade(color, 0.7f);
        // The back figure comes first because the front one overlaps it. Both bodies run down to
        // 1.2, below the rect, so a caller that wants them cut off there must set a clip.
        FillEllipse(list, Lerp(min, max, 0.08f, 0.1f), Lerp(min, max, 0.42f, 0.44f), back);
        FillEllipse(list, Lerp(min, max, 0.0f, 0.5f), Lerp(min, max, 0.5f, 1.2f), back);
        FillEllipse(list, Lerp(min, max, 0.5f, 0.14f), Lerp(min, max, 0.86f, 0.5f), color);
        FillEllipse(list, Lerp(min, max, 0.42f, 0.56f), Lerp(min, max, 0.98f, 1.2f), color);
    } else if (sprite == "burst") {
        // The hub, sixteen outline points and the first again, which makes eight spikes.
        ImVec2 pts[18];
        pts[0] = {0.5f, 0.5f};
        for (int i = 0; i <= 16; ++i) {
            float a = -kPi / 2 + kPi * static_cast<float>(i) / 8.0f;
            float r = i % 2 == 0 ? 0.5f : 0.24f;
            pts[i + 1] = {0.5f + std::cos(a) * r, 0.5f + std::sin(a) * r};
        }
        FillFan(list, min, max, pts, 18, color);
        // The core is lighter than the rest, and its radius of 0.14 keeps it inside the inner
        // corners at 0.24.
        FillEllipse(list, Lerp(min, max, 0.36f, 0.36f), Lerp(min, max, 0.64f, 0.64f),
                    Shade(color, 1.6f));
    } else if (sprite == "fall") {
        Bar(list, min, max, 0.1f, 0.82f, 0.9f, 0.95f, color);
        // The arrow head points down at the ground bar and stops at 0.72, short of the bar's top
        // at 0.82. The shaft below runs to 0.38, just into the head, so no seam shows.
        list.AddTriangleFilled(Lerp(min, max, 0.5f, 0.72f), Lerp(min, max, 0.2f, 0.36f),
                               Lerp(min, max, 0.8f, 0.36f), color);
        Bar(list, min, max, 0.4f, 0.05f, 0.6f, 0.38f, color);
    } else if (sprite == "mine") {
        FillEllipse(list, Lerp(min, max, 0.1f, 0.45f), Lerp(min, max, 0.9f, 0.95f), color);
        Bar(list, min, max, 0.44f, 0.22f, 0.56f, 0.5f, color);
        // A fixed red light on top of the rod, whatever colour the body has.
        list.AddCircleFilled(Lerp(min, max, 0.5f, 0.18f), side * 0.09f,
                             IM_COL32(248, 113, 113, 255));
    } else if (sprite == "turret") {
        Bar(list, min, max, 0.15f, 0.7f, 0.85f, 0.95f, color);
        FillEllipse(list, Lerp(min, max, 0.22f, 0.3f), Lerp(min, max, 0.78f, 0.86f), color);
        // The barrel starts at the middle of the dome and leaves it on the right, so its inner end
        // is hidden.
        Bar(list, min, max, 0.5f, 0.44f, 0.98f, 0.58f, color);
    } else if (sprite == "crown") {
        // Nine entries give seven triangles. The last repeats the first outline point, bottom
        // left, to close the base.
        const ImVec2 pts[] = {{0.5f, 0.6f},   {0.1f, 0.85f}, {0.05f, 0.25f},
                              {0.3f, 0.5f},   {0.5f, 0.15f}, {0.7f, 0.5f},
                              {0.95f, 0.25f}, {0.9f, 0.85f}, {0.1f, 0.85f}};
        FillFan(list, min, max, pts, 9, color);
        Bar(list, min, max, 0.1f, 0.82f, 0.9f, 0.92f, Shade(color, 0.8f));
    } else if (sprite == "trophy") {
        // Half a turn from 0 to pi passes through the bottom, so the fill gives a bowl whose flat
        // top is the straight line between the arc's ends.
        list.PathArcTo(Lerp(min, max, 0.5f, 0.1f), side * 0.3f, 0.0f, kPi, 16);
        list.PathFillConvex(color);
        list.AddCircle(Lerp(min, max, 0.22f, 0.28f), side * 0.13f, color, 0, line);
        list.AddCircle(Lerp(min, max, 0.78f, 0.28f), side * 0.13f, color, 0, line);
        Bar(list, min, max, 0.44f, 0.38f, 0.56f, 0.78f, color);
        Bar(list, min, max, 0.26f, 0.78f, 0.74f, 0.92f, color);
    } else if (sprite == "medal") {
        // The ribbons come first so that the disc covers the tips where they meet, at the middle
        // of the rect.
        list.AddTriangleFilled(Lerp(min, max, 0.2f, 0.0f), Lerp(min, max, 0.45f, 0.0f),
                               Lerp(min, max, 0.5f, 0.5f), IM_COL32(96, 165, 250, 255));
        list.AddTriangleFilled(Lerp(min, max, 0.55f, 0.0f), Lerp(min, max, 0.8f, 0.0f),
                               Lerp(min, max, 0.5f, 0.5f), IM_COL32(248, 113, 113, 255));
        FillEllipse(list, Lerp(min, max, 0.2f, 0.36f), Lerp(min, max, 0.8f, 0.96f), color);
        list.AddCircle(Lerp(min, max, 0.5f, 0.66f), side * 0.2f, Shade(color, 0.7f), 0, line);
    } else if (sprite == "video") {
        list.AddRectFilled(Lerp(min, max, 0.05f, 0.22f), Lerp(min, max, 0.7f, 0.78f), color,
                           side * 0.1f);
        // The triangle's tip points at the camera body and leaves a gap of 0.02.
        list.AddTriangleFilled(Lerp(min, max, 0.72f, 0.5f), Lerp(min, max, 0.95f, 0.25f),
                               Lerp(min, max, 0.95f, 0.75f), color);
    } else if (sprite == "exit") {
        // Three sides of a frame, left open on the right where the arrow goes out.
        list.PathLineTo(Lerp(min, max, 0.55f, 0.15f));
        list.PathLineTo(Lerp(min, max, 0.15f, 0.15f));
        list.PathLineTo(Lerp(min, max, 0.15f, 0.85f));
        list.PathLineTo(Lerp(min, max, 0.55f, 0.85f));
        list.PathStroke(color, 0, line);
        // The shaft ends at 0.8, inside the arrow head that starts at 0.72.
        Line(list, min, max, 0.38f, 0.5f, 0.8f, 0.5f, color, line);
        list.AddTriangleFilled(Lerp(min, max, 0.95f, 0.5f), Lerp(min, max, 0.72f, 0.3f),
                               Lerp(min, max, 0.72f, 0.7f), color);
    } else if (sprite == "joystick") {
        ImVec2 c{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
        list.AddCircle(c, side * 0.45f, color, 0, line);
        list.AddCircleFilled(c, side * 0.22f, color);
    } else if (sprite == "spinner") {
        // Eight dots round a circle; the brightest sits at the turn `fill` gives (see DrawShape).
        ImVec2 c{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
        // Fill 0.3 gives 2.4 and so dot 2. The remainder brings a fill of 1 back to dot 0, at the
        // top.
        int head = static_cast<int>(fill * 8.0f) % 8;
        for (int i = 0; i < 8; ++i) {
            float a = -kPi / 2 + 2 * kPi * static_cast<float>(i) / 8.0f;
            // How many dots this one trails the head by. Adding 8 keeps the remainder from being
            // negative: with the head at 2, dot 5 gives 5.
            int behind = (head - i + 8) % 8;
            ImVec4 col = ImGui::ColorConvertU32ToFloat4(color);
            // The head keeps its full alpha and the last dot, 7 behind, keeps 2/9 of it, so none
            // disappears.
            col.w *= 1.0f - static_cast<float>(behind) / 9.0f;
            list.AddCircleFilled(
                {c.x + std::cos(a) * side * 0.38f, c.y + std::sin(a) * side * 0.38f}, side * 0.09f,
                ImGui::ColorConvertFloat4ToU32(col));
        }
    } else if (sprite == "drop") {
        FillEllipse(list, Lerp(min, max, 0.2f, 0.4f), Lerp(min, max, 0.8f, 0.95f), color);
        // The triangle's base lies at 0.58, inside the ellipse that starts at 0.4, so the point
        // runs into the round part.
        list.AddTriangleFilled(Lerp(min, max, 0.5f, 0.05f), Lerp(min, max, 0.78f, 0.58f),
                               Lerp(min, max, 0.22f, 0.58f), color);
    } else if (sprite == "shot_double" || sprite == "shot_triple") {
        // Bullets side by side: a body with a rounded nose each.
        int count = sprite == "shot_double" ? 2 : 3;
        // Each bullet gets an equal share of the middle 0.8 and fills 70% of it. For two, a share
        // is 0.4, and the bullets span 0.16 to 0.44 and 0.56 to 0.84.
        float width = 0.8f / static_cast<float>(count);
        for (int i = 0; i < count; ++i) {
            float u0 = 0.1f + width * static_cast<float>(i) + width * 0.15f;
            float u1 = u0 + width * 0.7f;
            FillEllipse(list, Lerp(min, max, u0, 0.1f), Lerp(min, max, u1, 0.5f), color);
            // The body starts at the nose ellipse's middle, its widest place, so the sides meet
            // without a step.
            Bar(list, min, max, u0, 0.3f, u1, 0.9f, color);
        }
    } else if (sprite == "eye") {
        FillEllipse(list, Lerp(min, max, 0.02f, 0.25f), Lerp(min, max, 0.98f, 0.75f), color);
        ImU32 ink = Shade(color, 0.25f);
        FillEllipse(list, Lerp(min, max, 0.32f, 0.32f), Lerp(min, max, 0.68f, 0.68f), ink);
        // A glint in the base colour, up and to the right of the pupil's centre and drawn over it.
        list.AddCircleFilled(Lerp(min, max, 0.56f, 0.44f), side * 0.06f, color);
    } else if (sprite == "heart_half" || sprite == "heart_plus" || sprite == "heart_up") {
        // Draws the plain heart in the same rect through its own branch, so the call goes one
        // level deep. The marks that tell the three sprites apart are then drawn over it in a dark
        // shade.
        DrawShape(list, "heart", min, max, color, scale, fill);
        ImU32 ink = Shade(color, 0.3f);
        if (sprite == "heart_half") {
            // The right half emptied.
            FillEllipse(list, Lerp(min, max, 0.53f, 0.18f), Lerp(min, max, 0.87f, 0.52f), ink);
            // Continues the dark ellipse downwards. Both start just right of the middle and stay
            // inside the heart's edge, so a rim of the colour remains around the emptied half.
            list.AddTriangleFilled(Lerp(min, max, 0.53f, 0.45f), Lerp(min, max, 0.8f, 0.45f),
                                   Lerp(min, max, 0.53f, 0.76f), ink);
        } else if (sprite == "heart_plus") {
            Bar(list, min, max, 0.45f, 0.25f, 0.55f, 0.65f, ink);
            Bar(list, min, max, 0.3f, 0.4f, 0.7f, 0.5f, ink);
        } else {
            list.AddTriangleFilled(Lerp(min, max, 0.5f, 0.2f), Lerp(min, max, 0.72f, 0.45f),
                                   Lerp(min, max, 0.28f, 0.45f), ink);
            // The arrow's shaft starts at 0.44, just inside the head that ends at 0.45.
            Bar(list, min, max, 0.44f, 0.44f, 0.56f, 0.68f, ink);
        }
    } else if (sprite == "orbit") {
        ImVec2 c{(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
        list.AddCircleFilled(c, side * 0.16f, color);
        list.AddCircle(c, side * 0.38f, Shade(color, 0.7f), 0, line);
        // The two angles are half a turn apart and put the small discs at the upper right and
        // lower left of the ring.
        for (float a : {-0.25f * kPi, 0.75f * kPi})
            list.AddCircleFilled(
                {c.x + std::cos(a) * side * 0.38f, c.y + std::sin(a) * side * 0.38f}, side * 0.12f,
                color);
    } else if (sprite == "blade") {
        // A sword point up: blade, guard and grip.
        const ImVec2 blade[] = {{0.5f, 0.5f},  {0.5f, 0.02f}, {0.6f, 0.16f}, {0.6f, 0.68f},
                                {0.4f, 0.68f}, {0.4f, 0.16f}, {0.5f, 0.02f}};
        // The hub, then the outline from the tip, which is repeated at the end to close it.
        FillFan(list, min, max, blade, 7, color);
        // The guard begins exactly where the blade ends, at 0.68, and the grip where the guard
        // ends, each in a darker shade.
        Bar(list, min, max, 0.22f, 0.68f, 0.78f, 0.76f, Shade(color, 0.8f));
        Bar(list, min, max, 0.45f, 0.76f, 0.55f, 0.97f, Shade(color, 0.65f));
    } else if (sprite == "grenade") {
        FillEllipse(list, Lerp(min, max, 0.18f, 0.28f), Lerp(min, max, 0.82f, 0.98f), color);
        Bar(list, min, max, 0.4f, 0.14f, 0.6f, 0.32f, Shade(color, 0.75f));
        list.AddCircle(Lerp(min, max, 0.72f, 0.16f), side * 0.1f, Shade(color, 0.75f), 0, line);
        // The band lies at 0.63, halfway between the body's top and bottom, where the ellipse is
        // as wide as the line is long.
        Line(list, min, max, 0.18f, 0.63f, 0.82f, 0.63f, Shade(color, 0.6f), line);
    } else if (sprite == "bolt") {
        // Two triangles, one pointing up and one down, overlap between 0.42 and 0.58. Their
        // sideways offset makes the zigzag.
        list.AddTriangleFilled(Lerp(min, max, 0.62f, 0.02f), Lerp(min, max, 0.22f, 0.58f),
                               Lerp(min, max, 0.55f, 0.58f), color);
        list.AddTriangleFilled(Lerp(min, max, 0.45f, 0.42f), Lerp(min, max, 0.78f, 0.42f),
                               Lerp(min, max, 0.38f, 0.98f), color);
    } else if (sprite == "missile") {
        // A rocket flying up: nose, body, fins and flame.
        list.AddTriangleFilled(Lerp(min, max, 0.5f, 0.02f), Lerp(min, max, 0.64f, 0.26f),
                               Lerp(min, max, 0.36f, 0.26f), color);
        Bar(list, min, max, 0.36f, 0.26f, 0.64f, 0.74f, color);
        // Each fin has its straight side on the edge of the body, so no gap shows between them.
        list.AddTriangleFilled(Lerp(min, max, 0.36f, 0.5f), Lerp(min, max, 0.36f, 0.8f),
                               Lerp(min, max, 0.16f, 0.8f), Shade(color, 0.75f));
        list.AddTriangleFilled(Lerp(min, max, 0.64f, 0.5f), Lerp(min, max, 0.84f, 0.8f),
                               Lerp(min, max, 0.64f, 0.8f), Shade(color, 0.75f));
        // The flame has its own orange and starts just below the body's end at 0.74.
        list.AddTriangleFilled(Lerp(min, max, 0.4f, 0.76f), Lerp(min, max, 0.6f, 0.76f),
                               Lerp(min, max, 0.5f, 0.98f), IM_COL32(251, 146, 60, 255));
    } else if (sprite == "mech") {
        // A walker: head, hull with a gun each side, two legs.
        Bar(list, min, max, 0.38f, 0.04f, 0.62f, 0.22f, color);
        list.AddRectFilled(Lerp(min, max, 0.22f, 0.24f), Lerp(min, max, 0.78f, 0.62f), color,
                           side * 0.06f);
        // The guns stop 0.02 short of the hull on both sides, so a thin gap sets them apart from
        // it.
        Bar(list, min, max, 0.04f, 0.32f, 0.2f, 0.44f, Shade(color, 0.75f));
        Bar(list, min, max, 0.8f, 0.32f, 0.96f, 0.44f, Shade(color, 0.75f));
        Bar(list, min, max, 0.28f, 0.62f, 0.42f, 0.96f, Shade(color, 0.8f));
        Bar(list, min, max, 0.58f, 0.62f, 0.72f, 0.96f, Shade(color, 0.8f));
    } else if (sprite == "speed") {
        // Two chevrons pointing right.
        for (float u : {0.12f, 0.48f}) {
            list.PathLineTo(Lerp(min, max, u, 0.18f));
            list.PathLineTo(Lerp(min, max, u + 0.32f, 0.5f));
            list.PathLineTo(Lerp(min, max, u, 0.82f));
            // Stroking empties the path, so the second chevron starts afresh instead of being
            // joined to the first.
            list.PathStroke(color, 0, stroke);
        }
    } else {  // "rounded" and anything unknown
        // Corners are a quarter of the shorter side, up to 16 reference units, the same rule
        // UiPainter uses for a button without an image.
        list.AddRectFilled(min, max, color, std::min(side * 0.25f, 16.0f * scale));
    }
}

}  // namespace quillet::render
