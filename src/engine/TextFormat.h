#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillet {

/// One argument of a composite format: a 32- or 64-bit integer, a double or a text.
struct FormatArg {
    using Value = std::variant<std::int32_t, std::int64_t, double, std::string>;
    Value value;

    FormatArg(bool b) : value(std::string(b ? "True" : "False")) {}
    FormatArg(char c) : value(std::string(1, c)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArg(T v)
        : value(FromIntegral(v)) {}
    FormatArg(float v) : value(static_cast<double>(v)) {}
    FormatArg(double v) : value(v) {}
    FormatArg(const char* s) : value(std::string(s ? s : "")) {}
    FormatArg(std::string_view s) : value(std::string(s)) {}
    FormatArg(std::string s) : value(std::move(s)) {}

private:
    template <std::integral T>
    static Value FromIntegral(T v) {
        if constexpr (std::is_signed_v<T> && sizeof(T) <= sizeof(std::int32_t)) {
            return static_cast<std::int32_t>(v);
        } else if constexpr (std::is_signed_v<T> || sizeof(T) < sizeof(std::int64_t)) {
            return static_cast<std::int64_t>(v);
        } else {
            // Unsigned 64-bit values beyond the signed range keep their exact digits as text.
            if (v <= static_cast<T>(std::numeric_limits<std::int64_t>::max()))
                return static_cast<std::int64_t>(v);
            return std::to_string(v);
        }
    }
};

enum class FormatError {
    None,
    UnclosedPlaceholder,  ///< "{" without its "}"
    StrayCloseBrace,      ///< "}" outside a placeholder and not doubled
    BadIndex,             ///< the placeholder does not start with a decimal index
    IndexOutOfRange,      ///< the index names an argument that was not given
    BadSpec,              ///< unknown or unsupported format specifier
    SpecNeedsNumber,      ///< a numeric specifier applied to a text argument
    SpecNeedsInteger,     ///< "D" or "X" applied to a fractional number
};

std::string_view FormatErrorName(FormatError error);

/// The formatted text, or the error with a message naming the place in the format string.
struct FormatResult {
    std::string text;
    FormatError error = FormatError::None;
    std::string message;

    bool ok() const { return error == FormatError::None; }
};

/// Composite formatting with positional placeholders: "{0}", "{1:D2}", "{0:#,###0.#}", "{0:N0}";
/// "{{" and "}}" stand for literal braces. Numeric specifiers: D[n] (integers, zero-padded),
/// X[n] (integers, hexadecimal), N[n] (grouped, n decimals, 2 by default), F[n] (fixed, 2 by
/// default), G or none (plain), and custom patterns of '0', '#', '.', ',' and literal text
/// ('quoted', "quoted" or \escaped). Halves round away from zero; a double is taken to 15
/// significant digits first, so 1.005 rounds to "1.01". Alignment and ';' sections are not
/// supported and give BadSpec. Never reads outside the format or the arguments.
FormatResult FormatText(std::string_view format, std::span<const FormatArg> args);
inline FormatResult FormatText(std::string_view format, std::initializer_list<FormatArg> args) {
    return FormatText(format, std::span<const FormatArg>(args.begin(), args.size()));
}
/// Formats one value with one specifier, as "{0:specifier}" would.
FormatResult FormatValue(const FormatArg& arg, std::string_view specifier);

// Texts are UTF-8 here while the game counts lengths in UTF-16 code units. A malformed UTF-8
// sequence (each maximal invalid subpart) counts as one unit and reads as U+FFFD.

/// Number of UTF-16 code units of the text.
std::size_t Utf16Length(std::string_view utf8);
/// The longest leading part of the text that is at most `units` UTF-16 units long. A character
/// that needs a surrogate pair is never split: if only its first half would fit, it is left out,
/// so the result may be one unit shorter than asked. Malformed input comes back as U+FFFD.
std::string Utf16Prefix(std::string_view utf8, std::size_t units);
/// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::u16string ToUtf16(std::string_view utf8);
/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string FromUtf16(std::u16string_view utf16);

}  // namespace quillet
