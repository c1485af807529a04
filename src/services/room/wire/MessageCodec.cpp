/*
 * Reads the type number at the head of a MessagePack message and maps type numbers to names.
 * Parse() decodes the whole message into root_ and keeps the type in type_, while PeekType() needs
 * no reader and looks at the leading bytes only, so its answer says nothing about whether the
 * fields are well formed.
 */
#include "services/room/wire/MessageCodec.h"

namespace quillet::room {

bool MessageReader::Parse(std::span<const uint8_t> bytes, WireError& error) {
    // Cleared first, so that a failed parse does not leave the previous message's type behind.
    type_ = 0;
    if (!ParseObject(bytes, limits_, maxBytes_, zone_, root_, error)) return false;
    // The type is tested before via.array is read because via is a union, and the size before
    // element 0 is touched below.
    if (root_.type != msgpack::type::ARRAY || root_.via.array.size == 0) {
        error = {WireErrorCode::Malformed, "a message is an array [type, fields...]"};
        return false;
    }
    const msgpack::object& head = root_.via.array.ptr[0];
    // The limit of 127 also makes the narrowing cast below lossless.
    if (head.type != msgpack::type::POSITIVE_INTEGER || head.via.u64 > 127) {
        error = {WireErrorCode::UnknownMessage, "message type missing"};
        return false;
    }
    type_ = static_cast<int32_t>(head.via.u64);
    return true;
}

std::optional<int32_t> MessageReader::PeekType(std::span<const uint8_t> bytes) {
    // [type, fields...]: an array header (fix, 16 or 32 bits), then the type as a non-negative
    // integer of any width up to 127, as Parse() takes it.
    if (bytes.empty()) return std::nullopt;
    // Offset of the type's first byte, just past the array header.
    size_t at = 0;
    const uint8_t first = bytes[0];
    // The low four bits hold the element count: 0x93 announces three elements, with the type at
    // offset 1.
    if ((first & 0xf0) == 0x90) {
        if (first == 0x90) return std::nullopt;  // an empty array has no type
        at = 1;
    } else if (first == 0xdc || first == 0xdd) {
        // One marker byte and a count of two or four bytes, so the type starts at 3 or 5.
        at = first == 0xdc ? 3 : 5;
        if (bytes.size() < at) return std::nullopt;
        bool empty = true;
        // Only whether the count is zero matters, so its bytes are tested without being assembled.
        for (size_t i = 1; i < at; ++i) empty = empty && bytes[i] == 0;
        if (empty) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (bytes.size() <= at) return std::nullopt;
    const uint8_t tag = bytes[at];
    // A tag up to 0x7f is itself the value.
    if (tag <= 0x7f) return tag;
    if (tag < 0xcc || tag > 0xcf) return std::nullopt;
    // The tags are consecutive and the width doubles with each: 0xcc gives 1 byte, 0xcd 2, 0xce 4
    // and 0xcf 8.
    const size_t width = size_t{1} << (tag - 0xcc);  // uint 8, 16, 32 or 64
    if (bytes.size() < at + 1 + width) return std::nullopt;
    uint64_t value = 0;
    // MessagePack integers are big-endian, so each byte shifts the earlier ones up: 0xcd 0x00 0x05
    // gives 0, then 5. Eight bytes just fill the 64-bit value.
    for (size_t i = 0; i < width; ++i) value = value << 8 | bytes[at + 1 + i];
    if (value > 127) return std::nullopt;
    return static_cast<int32_t>(value);
}

namespace msg {

// Takes a raw number, so one that has no case is answered with a fixed text instead of failing.
// The views refer to string literals and stay valid for the whole run.
std::string_view MessageTypeName(int32_t type) {
    switch (static_cast<MessageType>(type)) {
        case MessageType::Hello:
            return "Hello";
        case MessageType::Ping:
            return "Ping";
        case MessageType::JoinRandom:
            return "JoinRandom";
        case MessageType::CreateRoom:
            return "CreateRoom";
        case MessageType::JoinRoom:
            return "JoinRoom";
        case MessageType::LeaveRoom:
            return "LeaveRoom";
        case MessageType::SetProperties:
            return "SetProperties";
        case MessageType::SetRoomOpen:
            return "SetRoomOpen";
        case MessageType::SetRoomVisible:
            return "SetRoomVisible";
        case MessageType::Instantiate:
            return "Instantiate";
        case MessageType::Destroy:
            return "Destroy";
        case MessageType::Call:
            return "Call";
        case MessageType::Transform:
            return "Transform";
        case MessageType::Rejoin:
            return "Rejoin";
        case MessageType::Welcome:
            return "Welcome";
        case MessageType::Disconnect:
            return "Disconnect";
        case MessageType::Pong:
            return "Pong";
        case MessageType::JoinResult:
            return "JoinResult";
        case MessageType::MemberJoined:
            return "MemberJoined";
        case MessageType::MemberLeft:
            return "MemberLeft";
        case MessageType::MasterChanged:
            return "MasterChanged";
        case MessageType::PropertiesChanged:
            return "PropertiesChanged";
        case MessageType::PropertiesReset:
            return "PropertiesReset";
        case MessageType::RoomOpenChanged:
            return "RoomOpenChanged";
        case MessageType::RoomVisibleChanged:
            return "RoomVisibleChanged";
        case MessageType::Instantiated:
            return "Instantiated";
        case MessageType::Destroyed:
            return "Destroyed";
        case MessageType::CallEvent:
            return "CallEvent";
        case MessageType::TransformEvent:
            return "TransformEvent";
        case MessageType::Error:
            return "Error";
        case MessageType::MemberInactive:
            return "MemberInactive";
        case MessageType::MemberActive:
            return "MemberActive";
        case MessageType::Redirect:
            return "Redirect";
    }
    return "unknown message";
}

}  // namespace msg
}  // namespace quillet::room
