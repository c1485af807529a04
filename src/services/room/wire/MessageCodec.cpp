#include "services/room/wire/MessageCodec.h"

namespace quillet::room {

bool MessageReader::Parse(std::span<const uint8_t> bytes, WireError& error) {
    type_ = 0;
    if (!ParseObject(bytes, limits_, maxBytes_, zone_, root_, error)) return false;
    if (root_.type != msgpack::type::ARRAY || root_.via.array.size == 0) {
        error = {WireErrorCode::Malformed, "a message is an array [type, fields...]"};
        return false;
    }
    const msgpack::object& head = root_.via.array.ptr[0];
    if (head.type != msgpack::type::POSITIVE_INTEGER || head.via.u64 > 127) {
        error = {WireErrorCode::UnknownMessage, "message type missing"};
        return false;
    }
    type_ = static_cast<int32_t>(head.via.u64);
    return true;
}

namespace msg {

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
        case MessageType::Instantiate:
            return "Instantiate";
        case MessageType::Destroy:
            return "Destroy";
        case MessageType::Call:
            return "Call";
        case MessageType::Transform:
            return "Transform";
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
    }
    return "unknown message";
}

}  // namespace msg
}  // namespace quillet::room
