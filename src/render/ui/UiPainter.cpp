/*
 * Draws the widget tree into ImGui draw lists afresh on each call. Paint walks the canvases in
 * order, PaintObject applies an object's alpha and scale, and PaintSubtree paints its widgets
 * before its children, so parents lie beneath. PaintWidget chooses the drawing by widget type and
 * leaves text, pictures and icons to DrawLabel, PaintPicture and DrawShape. A Frame carries the
 * target list, the scale from reference to window units and the dropdowns found open, whose lists
 * are painted last. Alpha is passed down by value, so a group dims its own subtree and not its
 * siblings.
 */
#include "render/ui/UiPainter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Picture.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiSystem.h"
#include "imgui.h"
#include "render/ui/ImGuiLayer.h"
#include "render/ui/UiShapes.h"

namespace quillet::render {

using ui::Rect;

// The state of one Paint call. Layout stays in reference units and is multiplied by scale only on
// the way to ImGui: at scale 1.5 a rect at x 10 with width 100 spans 15 to 165.
struct UiPainter::Frame {
    ImDrawList* list = nullptr;
    Machine* machine = nullptr;
    float scale = 1.0f;
    double time = 0.0;
    // Filled by PaintWidget during the walk and read once after it, so the pointers are not kept
    // past Paint.
    std::vector<ui::Dropdown*> openLists;

    ImVec2 Min(const Rect& r) const { return {r.x * scale, r.y * scale}; }
    ImVec2 Max(const Rect& r) const { return {(r.x + r.width) * scale, (r.y + r.height) * scale}; }
};

namespace {

// The extra alpha multiplies the colour's own. Red, green and blue are not clamped here, but
// ImGui's conversion saturates them, so a tint above 1 stops at full brightness.
ImU32 ToU32(Color c, float alpha) {
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(c.r, c.g, c.b, std::clamp(c.a * alpha, 0.0f, 1.0f)));
}

// Alpha is left alone, so a dimmed control stays as opaque as it was.
Color Tinted(Color c, float factor) {
    return {c.r * factor, c.g * factor, c.b * factor, c.a};
}

/// How a button looks in its state: darker while held, dimmed when it cannot be pressed.
float ButtonTint(const ui::Button& b) {
    // Asked first, so a button that cannot be pressed looks dimmed even if its pressed flag is
    // set.
    if (!b.CanPress()) return 0.55f;
    return b.pressed ? 0.75f : 1.0f;
}

const Color kTrack{0.12f, 0.12f, 0.15f, 0.9f};
const Color kBorder{0.75f, 0.78f, 0.85f, 1.0f};
const Color kFocus{0.45f, 0.75f, 1.0f, 1.0f};

}  // namespace

void UiPainter::Paint(Machine& machine) {
    stats_ = {};
    Frame frame;
    frame.list = ImGui::GetBackgroundDrawList();
    frame.machine = &machine;
    ImVec2 display = ImGui::GetIO().DisplaySize;
    frame.scale = ui::Canvas::Scale(display.x, display.y);
    frame.time = ImGui::GetTime();
    for (ui::Canvas* canvas : ui::UiSystem::CanvasesInOrder(machine)) {
        if (!canvas->shown()) continue;
        ++stats_.canvases;
        // Passing true lets this object through although it has a Canvas, which would otherwise
        // end the walk.
        PaintObject(frame, canvas->gameObject(), 1.0f, true);
    }
    // Open lists sit above every canvas.
    for (ui::Dropdown* d : frame.openLists) PaintOpenList(frame, *d);
}

void UiPainter::PaintObject(Frame& frame, GameObject& object, float alpha, bool root) {
    // The object's own flag is enough within a canvas, because an inactive parent has already
    // ended the walk.
    if (object.isDestroyed() || !object.activeSelf()) return;
    if (!root && object.GetComponent<ui::Canvas>()) return;  // a nested canvas draws on its own
    // Groups multiply down the tree: 0.5 inside 0.5 draws at 0.25. The clamp means that a child
    // can never be more opaque than its parent allows.
    for (auto* g : object.GetComponents<ui::AlphaGroup>())
        if (g->enabled()) alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
    // Ends the whole subtree, so its widgets are not counted in the stats and its open dropdowns
    // show no list.
    if (alpha <= 0.0f) return;
    // A scaled object (a popup as it opens or closes) draws its whole subtree scaled about its
    // pivot: its vertices are scaled once drawn.
    float scale = object.transform().localScale().x;
    // Only the x of the scale is read, and it serves both axes. An object without a widget has no
    // rect to take a pivot from, so its scale is not applied.
    auto* own = object.GetComponent<ui::Widget>();
    if (!own || scale == 1.0f) {
        PaintSubtree(frame, object, alpha);
        return;
    }
    if (scale <= 0.0f) return;
    Rect r = own->rect();
    // The pivot is a fraction of the rect: 0.5 in a rect at x 200 with width 100 gives 250, which
    // is then brought to window units like the vertices.
    ImVec2 pivot{(r.x + r.width * own->pivot.x) * frame.scale,
                 (r.y + r.height * own->pivot.y) * frame.scale};
    // An index rather than a pointer, because the buffer may be reallocated as it grows. All that
    // PaintSubtree adds lies from here on. Nested scaled objects have moved their own vertices by
    // the time it returns, so scales combine from the inside out.
    int first = frame.list->VtxBuffer.Size;
    PaintSubtree(frame, object, alpha);
    for (int i = first; i < frame.list->VtxBuffer.Size; ++i) {
        ImVec2& p = frame.list->VtxBuffer[i].pos;
        // With the pivot at 100 and a scale of 0.5, a vertex at 140 moves to 120.
        p.x = pivot.x + (p.x - pivot.x) * scale;
        p.y = pivot.y + (p.y - pivot.y) * scale;
    }
}

void UiPainter::PaintSubtree(Frame& frame, GameObject& object, float alpha) {
    for (auto* w : object.GetComponents<ui::Widget>())
        if (w->enabled()) PaintWidget(frame, *w, alpha);

    auto* list = object.GetComponent<ui::ScrollList>();
    // A disabled list neither clips nor shows a bar, but its children are still painted.
    if (list && !list->enabled()) list = nullptr;
    Rect view;
    if (list) {
        view = list->rect();
        // The last argument intersects this rect with the current clip, so a list inside another
        // stays within the outer one. The push must be matched by the pop below.
        frame.list->PushClipRect(frame.Min(view), frame.Max(view), true);
    }
    for (Transform* child : object.transform().children())
        PaintObject(frame, child->gameObject(), alpha, false);
    if (list) {
        frame.list->PopClipRect();
        float content = list->contentHeight();
        if (content > view.height && view.height > 0) {
            // The thumb covers the same share of the view as the view does of the content. A view
            // of 200 over content of 800 gives a thumb of 50, and at scroll position 0.5 it starts
            // 75 below the top.
            float thumb = view.height * view.height / content;
            float top =
                view.y + std::clamp(list->scrollPosition, 0.0f, 1.0f) * (view.height - thumb);
            Rect bar{view.x + view.width - 5, top, 4, thumb};
            frame.list->AddRectFilled(frame.Min(bar), frame.Max(bar),
                                      ToU32({1, 1, 1, 0.45f}, alpha), 2 * frame.scale);
        }
    }
}

void UiPainter::PaintWidget(Frame& frame, ui::Widget& widget, float alpha) {
    ImDrawList& dl = *frame.list;
    Rect r = widget.rect();
    ImVec2 lo = frame.Min(r), hi = frame.Max(r);
    float s = frame.scale;
    // Counts every enabled widget that gets here, even one that draws nothing, such as a button
    // with an image.
    ++stats_.widgets;

    // The first type that matches decides the drawing, so a class derived from an earlier type
    // would be painted as that type.
    if (auto* image = dynamic_cast<ui::Image*>(&widget)) {
        Color c = image->color;
        // The image stands in for the button on the same object and so has to show its pressed and
        // disabled looks.
        if (auto* b = widget.gameObject().GetComponent<ui::Button>()) c = Tinted(c, ButtonTint(*b));
        float fill = std::clamp(image->fillAmount, 0.0f, 1.0f);
        // The spinner reads its fill as the turn it is at, not as the part to draw.
        bool turns = image->sprite == "spinner";
        if (fill <= 0.0f && !turns) return;
        bool clip = fill < 1.0f && !turns;
        // A part fill cuts the shape off instead of squeezing it: an image 200 wide at 0.25 shows
        // its leftmost 50.
        if (clip) dl.PushClipRect(lo, {lo.x + (hi.x - lo.x) * fill, hi.y}, true);
        DrawShape(dl, image->sprite, lo, hi, ToU32(c, alpha), s, fill);
        if (clip) dl.PopClipRect();
    } else if (auto* text = dynamic_cast<ui::Text*>(&widget)) {
        PaintText(frame, *text, alpha);
    } else if (auto* picture = dynamic_cast<ui::Picture*>(&widget)) {
        PaintPicture(frame, *picture, alpha);
    } else if (auto* button = dynamic_cast<ui::Button*>(&widget)) {
        // With an Image on the object the image is the button's face.
        if (widget.gameObject().GetComponent<ui::Image>()) return;
        // Corners are a quarter of the shorter side, up to 16 reference units. At scale 1 a button
        // 40 high gets 10, and one 100 high gets 16 instead of 25.
        dl.AddRectFilled(lo, hi, ToU32(Tinted(button->color, ButtonTint(*button)), alpha),
                         std::min(std::min(hi.x - lo.x, hi.y - lo.y) * 0.25f, 16 * s));
    } else if (auto* slider = dynamic_cast<ui::Slider*>(&widget)) {
        float t = slider->normalizedValue();
        // The track takes the middle 40% of the height, and half also serves as its corner radius,
        // which makes the ends round.
        float cy = (lo.y + hi.y) * 0.5f, half = (hi.y - lo.y) * 0.2f;
        float x = lo.x + (hi.x - lo.x) * t;
        float dim = slider->interactable ? 1.0f : 0.55f;
        dl.AddRectFilled({lo.x, cy - half}, {hi.x, cy + half}, ToU32(kTrack, alpha), half);
        dl.AddRectFilled({lo.x, cy - half}, {x, cy + half},
                         ToU32(Tinted(slider->color, dim), alpha), half);
        // Drawn last, over track and fill. Its centre runs the full width, so at either end half
        // the knob reaches past the rect.
        dl.AddCircleFilled({x, cy}, (hi.y - lo.y) * 0.45f,
                           ToU32(Tinted(Color::White(), dim), alpha));
    } else if (auto* toggle = dynamic_cast<ui::Toggle*>(&widget)) {
        // The box is a square of the shorter side, at the left edge and centred vertically. In a
        // rect of 100 by 30 it is 30 wide and the rest stays empty.
        float side = std::min(hi.x - lo.x, hi.y - lo.y);
        ImVec2 bmin{lo.x, (lo.y + hi.y - side) * 0.5f}, bmax{lo.x + side, bmin.y + side};
        dl.AddRectFilled(bmin, bmax, ToU32(kTrack, alpha), side * 0.2f);
        if (toggle->isOn) {
            float in = side * 0.12f;
            dl.AddRectFilled({bmin.x + in, bmin.y + in}, {bmax.x - in, bmax.y - in},
                             ToU32(toggle->color, alpha), side * 0.15f);
            DrawShape(dl, "check", bmin, bmax, ToU32(Color::White(), alpha));
        }
        dl.AddRect(bmin, bmax, ToU32(kBorder, alpha * (toggle->interactable ? 1.0f : 0.5f)),
                   side * 0.2f, 0, std::max(1.0f, s * 1.5f));
    } else if (auto* dropdown = dynamic_cast<ui::Dropdown*>(&widget)) {
        dl.AddRectFilled(lo, hi, ToU32(dropdown->color, alpha), 6 * s);
        dl.AddRect(lo, hi, ToU32(kBorder, alpha * 0.6f), 6 * s, 0, std::max(1.0f, s));
        // The label leaves 10 units at the left and a square of the rect's height at the right for
        // the arrow. A dropdown of 300 by 40 has 250 for text, and its arrow spans 268 to 288.
        Rect label{r.x + 10, r.y, r.width - r.height - 10, r.height};
        DrawLabel(frame, label, dropdown->selectedText(), dropdown->fontSize, Color::White(), 0, 1,
                  false, false);
        Rect arrow{r.x + r.width - r.height * 0.8f, r.y + r.height * 0.25f, r.height * 0.5f,
                   r.height * 0.5f};
        DrawShape(dl, dropdown->expanded ? "arrow_up" : "arrow_down", frame.Min(arrow),
                  frame.Max(arrow), ToU32(Color::White(), alpha));
        // Only noted here. Painted now, the list would be covered by widgets that come later.
        if (dropdown->expanded) frame.openLists.push_back(dropdown);
    } else if (auto* field = dynamic_cast<ui::InputField*>(&widget)) {
        dl.AddRectFilled(lo, hi, ToU32(field->color, alpha), 6 * s);
        dl.AddRect(lo, hi,
                   ToU32(field->focused ? kFocus : kBorder, alpha * (field->focused ? 1 : 0.5f)),
                   6 * s, 0, std::max(1.0f, s * (field->focused ? 2.0f : 1.0f)));
        Rect inner{r.x + 10, r.y, r.width - 20, r.height};
        bool empty = field->text.empty();
        Color c = field->textColor;
        if (empty) c.a *= 0.45f;
        // The placeholder shows only in an empty field without focus; once focused, an empty field
        // shows just the caret.
        const std::string& shown = empty && !field->focused ? field->placeholder : field->text;
        float px = field->fontSize * s;
        ImFont* font = layer_.FontFor(px);
        // Measured at the drawn size, then divided by the scale, since the layout here is in
        // reference units.
        float width =
            shown.empty() ? 0.0f : font->CalcTextSizeA(px, FLT_MAX, 0, shown.c_str()).x / s;
        // The end of a long text stays in view, where the caret is.
        float x = std::min(inner.x, inner.x + inner.width - width);
        // A text 250 wide in an inner width of 180 starts 70 to the left of it, and the clip hides
        // that part.
        dl.PushClipRect(frame.Min(inner), frame.Max(inner), true);
        DrawLabel(frame, {x, inner.y, std::max(width, inner.width), inner.height}, shown,
                  field->fontSize, c, 0, 1, false, false);
        // The caret blinks once a second, visible for the first 0.55 of it.
        if (field->focused && std::fmod(frame.time, 1.0) < 0.55) {
            float cx = (x + (empty ? 0.0f : width)) * s + 1;
            float h = px * 0.5f, cy = (lo.y + hi.y) * 0.5f;
            dl.AddLine({cx, cy - h}, {cx, cy + h}, ToU32(field->textColor, alpha),
                       std::max(1.0f, s));
        }
        dl.PopClipRect();
    }
    // Scroll lists and plain widgets draw nothing of their own.
}

void UiPainter::PaintText(Frame& frame, const ui::Text& text, float alpha) {
    Color c = text.color;
    // DrawLabel has no alpha parameter, so the inherited alpha is folded into the colour.
    c.a *= alpha;
    DrawLabel(frame, text.rect(), text.text, text.fontSize, c, ui::HorizontalPart(text.alignment),
              ui::VerticalPart(text.alignment), text.bold, text.wrap);
}

void UiPainter::PaintPicture(Frame& frame, const ui::Picture& picture, float alpha) {
    ImDrawList& dl = *frame.list;
    Rect r = picture.rect();
    ImVec2 lo = frame.Min(r), hi = frame.Max(r);
    float rounding = std::max(0.0f, picture.cornerRadius) * frame.scale;
    // The first request for a name decodes and uploads the picture at once, within this paint.
    const PictureTextures::Texture* texture =
        picture.picture.empty() ? nullptr : pictures_.Get(*frame.machine, picture.picture);
    if (!texture || texture->width <= 0 || texture->height <= 0) {
        // Nothing to show: a dim card keeps the layout readable.
        dl.AddRectFilled(lo, hi, ToU32({0.2f, 0.24f, 0.3f, 1.0f}, alpha), rounding);
        return;
    }
    ImVec2 uv0{0, 0}, uv1{1, 1};
    float boxW = hi.x - lo.x, boxH = hi.y - lo.y;
    // An empty box has no aspect ratio, and the divisions below need both sides above zero.
    if (boxW <= 0 || boxH <= 0) return;
    float boxAspect = boxW / boxH;
    float picAspect = static_cast<float>(texture->width) / static_cast<float>(texture->height);
    if (picture.fit == "cover") {
        // Cover fills the box and crops the picture evenly through the texture coordinates. A
        // picture of 400 by 100 in a box of 200 by 100 has aspects 4 and 2, so keep is 0.5 and u
        // runs from 0.25 to 0.75.
        if (picAspect > boxAspect) {
            float keep = boxAspect / picAspect;
            uv0.x = (1 - keep) * 0.5f;
            uv1.x = 1 - uv0.x;
        } else {
            float keep = picAspect / boxAspect;
            uv0.y = (1 - keep) * 0.5f;
            uv1.y = 1 - uv0.y;
        }
    } else if (picture.fit == "contain") {
        // Contain keeps the whole picture and shrinks the box round its centre. The same picture
        // in a box of 200 by 100 becomes 50 high, with 25 free above and below. Any other fit
        // value stretches the picture to the box.
        if (picAspect > boxAspect) {
            float h = boxW / picAspect;
            lo.y += (boxH - h) * 0.5f;
            hi.y = lo.y + h;
        } else {
            float w = boxH * picAspect;
            lo.x += (boxW - w) * 0.5f;
            hi.x = lo.x + w;
        }
    }
    // ImGui stores only this id until the list is rendered, so the texture must still exist then.
    ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->id));
    dl.AddImageRounded(id, lo, hi, uv0, uv1, ToU32(picture.color, alpha), rounding);
}

// Lays the text out in lines one font size high and aligns the block in the rect. For horizontal
// and vertical, 0 means left or top, 1 the centre, and any other value right or bottom. Nothing is
// clipped here, so text too large for the rect runs past it unless the caller has pushed a clip.
void UiPainter::DrawLabel(Frame& frame, const Rect& rect, const std::string& text, float fontSize,
                          Color color, int horizontal, int vertical, bool bold, bool wrap) {
    if (text.empty() || fontSize <= 0 || color.a <= 0) return;
    layer_.RequestGlyphs(text);
    float s = frame.scale;
    float px = fontSize * s;
    ImFont* font = layer_.FontFor(px);
    if (!font) return;
    ImVec2 lo = frame.Min(rect), hi = frame.Max(rect);
    float boxW = hi.x - lo.x;

    // Lines: the text's own breaks, and with wrap the breaks that keep each line in the rect.
    struct Line {
        const char* begin;
        const char* end;
        float width;
    };
    std::vector<Line> lines;
    const char* p = text.c_str();
    const char* end = p + text.size();
    // The wrapping call takes a factor relative to the font's own size, while measuring and
    // drawing take the size itself.
    float fontScale = px / font->FontSize;
    // The comparison includes end so that a closing line break still yields an empty last line:
    // "a\n" gives two lines. The loop stops once p has moved past end.
    while (p <= end) {
        const char* nl = std::find(p, end, '\n');
        const char* b = p;
        // Runs at least once, so a blank line gets its entry and keeps its height.
        do {
            const char* e = nl;
            if (wrap && boxW > 0) {
                e = font->CalcWordWrapPositionA(fontScale, b, nl, boxW);
                if (e == b) e = b + 1;  // at least one byte per line, so it always advances
                if (e > nl) e = nl;
            }
            float w = font->CalcTextSizeA(px, FLT_MAX, 0, b, e).x;
            lines.push_back({b, e, w});
            // Spaces at a wrap are skipped so that the next line does not start indented.
            b = e;
            while (b < nl && *b == ' ') ++b;
        } while (b < nl);
        p = nl + 1;
    }
    float total = px * static_cast<float>(lines.size());
    // Three lines at size 20 in a box 100 high total 60, so when centred the first starts 20 below
    // the top.
    float y = vertical == 0 ? lo.y : vertical == 1 ? (lo.y + hi.y - total) * 0.5f : hi.y - total;
    ImU32 col = ToU32(color, 1.0f);
    // Bold is the same text drawn twice, slightly apart. The shift is 1 up to size 22 and grows
    // from there, to 2 at size 44.
    float boldOffset = std::max(1.0f, px / 22.0f);
    for (const Line& line : lines) {
        float x = horizontal == 0   ? lo.x
                  : horizontal == 1 ? (lo.x + hi.x - line.width) * 0.5f
                                    : hi.x - line.width;
        frame.list->AddText(font, px, {x, y}, col, line.begin, line.end);
        if (bold) frame.list->AddText(font, px, {x + boldOffset, y}, col, line.begin, line.end);
        y += px;
    }
}

// Draws on ImGui's foreground list, which lies above the background list the rest uses. DrawLabel
// writes to frame.list, so that is swapped for the loop and put back afterwards.
void UiPainter::PaintOpenList(Frame& frame, ui::Dropdown& dropdown) {
    ImDrawList& dl = *ImGui::GetForegroundDrawList();
    ImDrawList* saved = frame.list;
    frame.list = &dl;
    ImVec2 mouse = ImGui::GetIO().MousePos;
    float s = frame.scale;
    for (int i = 0; i < static_cast<int>(dropdown.options.size()); ++i) {
        Rect row = dropdown.OptionRect(i);
        ImVec2 lo = frame.Min(row), hi = frame.Max(row);
        // The right and bottom edges are left out, so a pointer on the border of two adjoining
        // rows lights only one.
        bool hover = mouse.x >= lo.x && mouse.x < hi.x && mouse.y >= lo.y && mouse.y < hi.y;
        Color bg = i == dropdown.value ? Tinted(dropdown.color, 1.6f) : dropdown.color;
        // Multiplies on top of the selected row's tint, so the chosen option under the pointer is
        // brightened by 1.6 times 1.3.
        if (hover) bg = Tinted(bg, 1.3f);
        // Opaque, so the widgets underneath do not show through the options.
        bg.a = 1.0f;
        dl.AddRectFilled(lo, hi, ToU32(bg, 1.0f));
        dl.AddLine({lo.x, hi.y}, {hi.x, hi.y}, ToU32(kBorder, 0.3f), std::max(1.0f, s));
        DrawLabel(frame, {row.x + 10, row.y, row.width - 20, row.height},
                  dropdown.options[static_cast<size_t>(i)], dropdown.fontSize, Color::White(), 0, 1,
                  false, false);
    }
    frame.list = saved;
}

}  // namespace quillet::render
