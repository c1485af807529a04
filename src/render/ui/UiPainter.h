#pragma once

#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/ui/Rect.h"
#include "render/ui/PictureTextures.h"

struct ImDrawList;
struct ImFont;

namespace quillet {
class GameObject;
class Machine;
namespace ui {
class Dropdown;
class Picture;
class Text;
class Widget;
}  // namespace ui
}  // namespace quillet

namespace quillet::render {

class ImGuiLayer;

/// Draws every shown canvas of a machine (ascending sortOrder, then scene order; widgets in tree
/// order) into ImGui's background draw list, scaled from the reference frame to the window as
/// ui::Canvas describes. Call between ImGuiLayer::BeginFrame and EndFrame.
class UiPainter {
public:
    explicit UiPainter(ImGuiLayer& layer) : layer_(layer) {}

    void Paint(Machine& machine);

    struct Stats {
        int canvases = 0;
        int widgets = 0;
    };
    /// What the last Paint drew.
    const Stats& stats() const { return stats_; }

private:
    struct Frame;
    void PaintObject(Frame& frame, GameObject& object, float alpha, bool root);
    void PaintSubtree(Frame& frame, GameObject& object, float alpha);
    void PaintWidget(Frame& frame, ui::Widget& widget, float alpha);
    void PaintText(Frame& frame, const ui::Text& text, float alpha);
    void PaintPicture(Frame& frame, const ui::Picture& picture, float alpha);
    void PaintOpenList(Frame& frame, ui::Dropdown& dropdown);
    void DrawLabel(Frame& frame, const ui::Rect& rect, const std::string& text, float fontSize,
                   Color color, int horizontal, int vertical, bool bold, bool wrap);

    ImGuiLayer& layer_;
    PictureTextures pictures_;
    Stats stats_;
};

}  // namespace quillet::render
