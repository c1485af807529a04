#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/Color.h"
#include "engine/ui/Widget.h"

namespace quillet::ui {

/// A one-line text entry. A click focuses it; typed text goes to the focused field; Return or a
/// click elsewhere ends the edit (onEndEdit with the text).
class InputField : public Widget {
public:
    InputField() { raycastTarget = true; }

    bool interactable = true;
    std::string text;
    /// Shown greyed while the text is empty.
    std::string placeholder;
    /// Most UTF-16 units the text may hold (as TextFormat counts them); 0 = no limit.
    int characterLimit = 0;
    float fontSize = 24.0f;
    Color color{0.1f, 0.1f, 0.12f, 1.0f};
    Color textColor = Color::White();
    std::function<void(const std::string&)> onValueChanged;
    std::function<void(const std::string&)> onEndEdit;
    /// Takes typed text (visual state; UiSystem focuses one field per machine).
    bool focused = false;

    /// Replaces the text, cut to the limit (never inside a character). Calls onValueChanged when
    /// the text changed.
    void SetText(std::string_view value);
    /// Appends typed text, as much of it as the limit leaves room for; malformed UTF-8 is taken as
    /// U+FFFD. Nothing when not interactable.
    void Insert(std::string_view typed);
    /// Removes the last character (a whole UTF-8 sequence).
    void Backspace();
    /// Ends the edit: unfocuses and calls onEndEdit with the text.
    void EndEdit();

    static void Describe(Fields<InputField>& f) {
        DescribeLayout(f);
        f.add("interactable", &InputField::interactable)
            .add("text", &InputField::text)
            .add("placeholder", &InputField::placeholder)
            .add("characterLimit", &InputField::characterLimit)
            .add("fontSize", &InputField::fontSize)
            .add("color", &InputField::color)
            .add("textColor", &InputField::textColor);
    }

    /// Cuts a text from content to the limit.
    void Awake() override;
};

}  // namespace quillet::ui
