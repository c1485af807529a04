#pragma once

#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/TextFormat.h"
#include "engine/ui/Widget.h"

namespace quillet::ui {

/// Where a text sits in its rect.
enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

/// The alignment's horizontal (0 left, 1 centre, 2 right) and vertical (0 top, 1 middle, 2 bottom)
/// parts.
int HorizontalPart(TextAlignment alignment);
int VerticalPart(TextAlignment alignment);
/// Reads "MiddleCenter"-style names (or the enumeration's integer); false for an unknown one.
bool ParseTextAlignment(const nlohmann::json& j, TextAlignment& out);

/// A text label. With `localisationKey` set, `text` is the key's text in the machine's current
/// language, formatted with the arguments code gives (SetFormatArgs); it follows language changes
/// at the next frame's LateUpdate (or at once through Refresh).
class Text : public Widget {
public:
    Text();

    std::string text;
    /// Height of a line in reference pixels.
    float fontSize = 24.0f;
    Color color = Color::White();
    TextAlignment alignment = TextAlignment::MiddleCenter;
    bool bold = false;
    /// Lines break at the rect's width when set; otherwise a line runs past it.
    bool wrap = false;
    std::string localisationKey;

    /// Sets the key and takes its text now.
    void SetLocalisationKey(std::string key);
    /// Sets the format arguments of the localised text and takes it now.
    void SetFormatArgs(std::vector<FormatArg> args);
    const std::vector<FormatArg>& formatArgs() const { return args_; }
    /// Takes the key's text now (nothing without a key).
    void Refresh();

    void OnEnable() override { Refresh(); }
    void LateUpdate() override;

    static void Describe(Fields<Text>& f);

private:
    std::vector<FormatArg> args_;
    std::string shownKey_;       // the key whose text `text` holds
    std::string shownLanguage_;  // and its language
    bool dirty_ = true;
};

}  // namespace quillet::ui
