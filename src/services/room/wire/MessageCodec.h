#pragma once

#include <optional>
#include <span>

#include "services/room/wire/Messages.h"
#include "services/room/wire/WireStream.h"

namespace quillet::room {

/// Encodes a message into `out` (cleared first). False when a field is out of its range; `out`
/// then holds nothing usable.
template <typename M>
bool EncodeMessage(const M& message, WireBuffer& out, const WireLimits& limits = {}) {
    out.clear();
    WireWriter writer(out, limits);
    return writer.Message(message);
}

/// Decodes messages. Parse() checks the size, the msgpack structure and the nesting limits and
/// finds the type; Read() then checks every field of the expected message. Texts and byte strings
/// read as views point into the parsed bytes, which must outlive them. The reader reuses its
/// memory between messages.
class MessageReader {
public:
    MessageReader(const WireLimits& limits, size_t maxBytes)
        : limits_(limits), maxBytes_(maxBytes) {}

    bool Parse(std::span<const uint8_t> bytes, WireError& error);
    int32_t type() const { return type_; }

    /// The type of an encoded message from its first bytes, without parsing the rest; none when
    /// the bytes do not start like a message. Parse() still checks the whole of it.
    static std::optional<int32_t> PeekType(std::span<const uint8_t> bytes);

    template <typename M>
    bool Read(M& message, WireError& error) const {
        if (type_ != static_cast<int32_t>(M::kType)) {
            error = {WireErrorCode::UnknownMessage, "another message type"};
            return false;
        }
        // A peer built before a message's later fields sends fewer; never more than there are.
        const uint32_t expected = FieldCount(message);
        const uint32_t required = RequiredFieldCount(message);
        const uint32_t got = root_.via.array.size - 1;
        if (got < required || got > expected) {
            error = {
                WireErrorCode::WrongFieldCount,
                required == expected
                    ? fmt::format("{} has {} fields, got {}", MessageTypeName(type_), expected, got)
                    : fmt::format("{} has {} to {} fields, got {}", MessageTypeName(type_),
                                  required, expected, got)};
            return false;
        }
        WireReader reader(root_.via.array.ptr + 1, got, limits_, error);
        if (!M::Fields(reader, message)) {
            error.detail = fmt::format("{} {}", msg::MessageTypeName(type_), error.detail);
            return false;
        }
        return true;
    }

    const WireLimits& limits() const { return limits_; }

private:
    static std::string_view MessageTypeName(int32_t type) { return msg::MessageTypeName(type); }

    WireLimits limits_;
    size_t maxBytes_;
    msgpack::zone zone_;
    msgpack::object root_;
    int32_t type_ = 0;
};

}  // namespace quillet::room
