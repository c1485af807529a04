#include "engine/ui/InputField.h"

#include "engine/TextFormat.h"
#include "engine/ui/UiSystem.h"

namespace quillet::ui {

namespace {
/// The text as valid UTF-8, at most `limit` UTF-16 units when limit > 0.
std::string Cut(std::string_view value, int limit) {
    if (limit > 0) return Utf16Prefix(value, static_cast<size_t>(limit));
    return FromUtf16(ToUtf16(value));
}
}  // namespace

void InputField::Awake() {
    text = Cut(text, characterLimit);
}

void InputField::SetText(std::string_view value) {
    std::string cut = Cut(value, characterLimit);
    if (cut == text) return;
    text = std::move(cut);
    if (auto changed = onValueChanged) changed(text);
}

void InputField::Insert(std::string_view typed) {
    if (!interactable || typed.empty()) return;
    std::string joined = text;
    joined.append(typed);
    SetText(joined);
}

void InputField::Backspace() {
    if (!interactable || text.empty()) return;
    std::string shorter = text;
    // Drop continuation bytes, then the lead byte of the last character.
    while (!shorter.empty() && (static_cast<unsigned char>(shorter.back()) & 0xC0) == 0x80)
        shorter.pop_back();
    if (!shorter.empty()) shorter.pop_back();
    SetText(shorter);
}

void InputField::EndEdit() {
    focused = false;
    if (UiSystem::FocusedField(machine()) == this) UiSystem::Focus(machine(), nullptr);
    if (auto ended = onEndEdit) ended(text);
}

}  // namespace quillet::ui
