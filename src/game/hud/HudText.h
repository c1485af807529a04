#pragma once

#include <string_view>

#include "engine/ui/Text.h"
#include "game/hud/HudFormat.h"

namespace quillet {

/// Writes a name (or any text from outside: players choose their names) into a label, cut with
/// "…" where it would run past the label's width.
inline void SetFittedText(ui::Text& label, std::string_view value) {
    std::string fitted = HudFormat::Elide(value, label.fontSize, label.rect().width, label.bold);
    if (label.text != fitted) label.text = std::move(fitted);
}

}  // namespace quillet
