// Formats arbitrary text as a composite format string with one argument of each kind, and runs
// the UTF-16 helpers over it. Nothing may crash or read outside the format or its arguments; a
// refused format says why.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "engine/TextFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quillet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const FormatArg args[] = {std::int32_t{-7},
                              std::numeric_limits<std::int64_t>::min(),
                              1234567.891,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -0.0,
                              std::string("héllo"),
                              std::numeric_limits<std::uint64_t>::max()};
    const FormatResult result = FormatText(text, args);
    if (!result.ok() && result.message.empty()) __builtin_trap();
    const FormatResult bare = FormatText(text, std::span<const FormatArg>());
    if (!bare.ok() && bare.message.empty()) __builtin_trap();
    // The same text as a single specifier ("{0:text}").
    for (const FormatArg& arg : args) (void)FormatValue(arg, text);

    // A prefix never exceeds the units asked for, and whole text round-trips through UTF-16.
    const std::size_t units = Utf16Length(text);
    const std::size_t half = units / 2;
    if (Utf16Length(Utf16Prefix(text, half)) > half) __builtin_trap();
    const std::string clean = FromUtf16(ToUtf16(text));
    if (FromUtf16(ToUtf16(clean)) != clean) __builtin_trap();
    if (Utf16Length(clean) != units) __builtin_trap();
    return 0;
}
