/*
 * Turns a decode failure into text for logs and messages: a fixed name for the code, then the
 * detail if there is one.
 */
#include "services/room/wire/WireError.h"

#include <fmt/format.h>

namespace quillet::room {

std::string_view WireErrorName(WireErrorCode code) {
    switch (code) {
        case WireErrorCode::None:
            return "none";
        case WireErrorCode::TooLarge:
            return "too large";
        case WireErrorCode::Malformed:
            return "malformed";
        case WireErrorCode::TooDeep:
            return "too deep";
        case WireErrorCode::TooMany:
            return "too many elements";
        case WireErrorCode::TextTooLong:
            return "text too long";
        case WireErrorCode::WrongType:
            return "wrong type";
        case WireErrorCode::OutOfRange:
            return "out of range";
        case WireErrorCode::UnknownMessage:
            return "unknown message";
        case WireErrorCode::WrongFieldCount:
            return "wrong field count";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn about an unnamed code.
    return "unknown";
}

// With a detail, the result reads like "text too long: field 3: text of 2000 bytes, at most 1024".
std::string WireError::Describe() const {
    if (detail.empty()) return std::string(WireErrorName(code));
    return fmt::format("{}: {}", WireErrorName(code), detail);
}

}  // namespace quillet::room
