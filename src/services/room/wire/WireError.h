#pragma once

#include <string>
#include <string_view>

namespace quillet::room {

enum class WireErrorCode {
    None = 0,
    TooLarge,         // the message is longer than allowed
    Malformed,        // not msgpack, truncated, trailing bytes, or a duplicate key
    TooDeep,          // nested deeper than allowed
    TooMany,          // an array or map with more elements than allowed
    TextTooLong,      // a text or byte array longer than allowed
    WrongType,        // a field or value of another type than its description says
    OutOfRange,       // a number outside its range (or not finite)
    UnknownMessage,   // a message type this side does not know or does not accept
    WrongFieldCount,  // more or fewer fields than the message has
};
std::string_view WireErrorName(WireErrorCode code);

/// A decode failure: what went wrong and where ("field 3: text of 2000 bytes, at most 1024").
struct WireError {
    WireErrorCode code = WireErrorCode::None;
    std::string detail;

    bool ok() const { return code == WireErrorCode::None; }
    std::string Describe() const;
};

}  // namespace quillet::room
