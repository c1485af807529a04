/*
 * Parses text alignments and keeps a label's text in step with its localisation key. The setters
 * store their input, mark the text dirty and refresh at once; LateUpdate refreshes again only when
 * something the text was built from has changed. Refresh records the key and language it used,
 * which is what LateUpdate compares against.
 */
#include "engine/ui/Text.h"

#include <array>

#include "engine/Machine.h"

namespace quillet::ui {

namespace {
// A name's index is cast straight to TextAlignment, so the order here has to follow the enum's
// values.
constexpr std::array<std::string_view, 9> kAlignmentNames = {
    "UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
    "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
}

// The alignments form rows of three: MiddleRight has index 5, which gives column 5 % 3 = 2 and row
// 5 / 3 = 1.
int HorizontalPart(TextAlignment alignment) {
    return static_cast<int>(alignment) % 3;
}
int VerticalPart(TextAlignment alignment) {
    return static_cast<int>(alignment) / 3;
}

// Accepts an exact name or an integer from 0 to 8, and writes `out` only on success, so a failed
// parse leaves the former alignment in place.
bool ParseTextAlignment(const nlohmann::json& j, TextAlignment& out) {
    if (j.is_string()) {
        const std::string& name = j.get_ref<const std::string&>();
        for (size_t i = 0; i < kAlignmentNames.size(); ++i)
            if (kAlignmentNames[i] == name) {
                out = static_cast<TextAlignment>(i);
                return true;
            }
        return false;
    }
    if (j.is_number_integer()) {
        long long v = j.get<long long>();
        if (v < 0 || v >= static_cast<long long>(kAlignmentNames.size())) return false;
        out = static_cast<TextAlignment>(v);
        return true;
    }
    return false;
}

Text::Text() = default;

// Format arguments set earlier stay and are applied to the new key as well.
void Text::SetLocalisationKey(std::string key) {
    localisationKey = std::move(key);
    dirty_ = true;
    Refresh();
}

void Text::SetFormatArgs(std::vector<FormatArg> args) {
    args_ = std::move(args);
    dirty_ = true;
    Refresh();
}

void Text::Refresh() {
    // Without a key the text is left as it is, so a label can carry text that is set directly.
    if (localisationKey.empty()) return;
    Localisation& table = machine().localisation();
    text = args_.empty() ? table.Get(localisationKey)
                         : table.Format(localisationKey, std::span<const FormatArg>(args_));
    shownKey_ = localisationKey;
    shownLanguage_ = table.language();
    dirty_ = false;
}

void Text::LateUpdate() {
    if (localisationKey.empty()) return;
    // The key is compared as well because writing the field directly does not set dirty_. Changed
    // arguments show only through dirty_, and a language switch only through the recorded
    // language.
    if (dirty_ || shownKey_ != localisationKey ||
        shownLanguage_ != machine().localisation().language())
        Refresh();
}

void Text::Describe(Fields<Text>& f) {
    DescribeLayout(f);
    f.add("text", &Text::text)
        .add("fontSize", &Text::fontSize)
        .add("color", &Text::color)
        .custom("alignment",
                [](Text& t, const nlohmann::json& j, FieldContext& ctx) {
                    if (ParseTextAlignment(j, t.alignment)) return true;
                    return ctx.Fail("expected an alignment such as \"MiddleCenter\"");
                })
        .add("bold", &Text::bold)
        .add("wrap", &Text::wrap)
        .add("localisationKey", &Text::localisationKey);
}

}  // namespace quillet::ui
