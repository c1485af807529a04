#pragma once

#include <string_view>

#include "imgui.h"

namespace quillet::render {

/// The Image sprites drawn as shapes into a draw list (see ui::Image for the names). `min`/`max`
/// are window pixels, `scale` window pixels per reference pixel; an unknown name draws as a
/// rounded rectangle. `fill` is the image's fillAmount, which the spinner reads as its turn.
void DrawShape(ImDrawList& list, std::string_view sprite, ImVec2 min, ImVec2 max, ImU32 color,
               float scale = 1.0f, float fill = 1.0f);

/// A filled ellipse inscribed in the rect.
void FillEllipse(ImDrawList& list, ImVec2 min, ImVec2 max, ImU32 color);

/// The colour with its RGB scaled (a darker or lighter variant), alpha kept.
ImU32 Shade(ImU32 color, float factor);

}  // namespace quillet::render
