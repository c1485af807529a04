// Feeds arbitrary bytes to every decoder of the room protocol, then to a room server as a
// message from a member in a room. Nothing may crash, leak or break the room for the other member.
#include <cstdint>
#include <span>

#include "server/room/LoopbackRoomHost.h"
#include "services/room/wire/LobbyFilter.h"
#include "services/room/wire/MessageCodec.h"
#include "services/room/wire/TransformState.h"
#include "services/room/wire/ValueCodec.h"

namespace {

using namespace quillet;
namespace msg = room::msg;

template <typename... M>
void ReadAs(const room::MessageReader& reader) {
    // Every type in M is read from the same parsed reader, whatever type the bytes name, because
    // the fold runs one lambda per type and none stops the rest. For example, bytes that parse as
    // a Ping are also read as a Hello. Each lambda has its own fresh message; error is shared and
    // its content is ignored.
    room::WireError error;
    (
        [&] {
            M message;
            reader.Read(message, error);
        }(),
        ...);
}

struct Member {
    std::unique_ptr<roomd::LoopbackClientTransport> end;
    // Any state but Connected counts as closed, including one where the connection is not up yet.
    bool closed() const { return end->state() != room::TransportState::Connected; }
    template <typename M>
    void Send(const M& message) {
        room::WireBuffer out;
        room::EncodeMessage(message, out);
        end->Send(room::Channel::Reliable, out.span());
    }
};

// A new host per input keeps one input's rooms and members from affecting the next. The handshake
// goes one stage per step: both connect, both say hello, the keeper creates a room, the sender
// joins. The input is sent only after that.
void ThroughTheServer(std::span<const uint8_t> bytes) {
    server::ServerLog log(server::LogLevel::Error);
    roomd::LoopbackRoomHost host({}, {}, log);
    double now = 0;
    // The clock moves before the host steps, so the host sees a later time on each call. Polling
    // both ends with an empty handler takes the host's replies off the links.
    auto step = [&](Member& a, Member& b) {
        now += 0.02;
        host.Step(now);
        for (Member* m : {&a, &b}) m->end->Poll([](room::Channel, std::span<const uint8_t>) {});
    };
    Member keeper{host.transport().CreateClient()};
    Member sender{host.transport().CreateClient()};
    keeper.end->Connect("");
    sender.end->Connect("");
    step(keeper, sender);
    keeper.Send(msg::Hello{room::kProtocolVersion, "fuzz", "1", "keeper", now});
    sender.Send(msg::Hello{room::kProtocolVersion, "fuzz", "1", "sender", now});
    step(keeper, sender);
    keeper.Send(msg::CreateRoom{});
    step(keeper, sender);
    sender.Send(msg::JoinRandom{});
    step(keeper, sender);
    // Both copies are queued before a single step, so the host gets the same bytes on each
    // channel.
    sender.end->Send(room::Channel::Reliable, bytes);
    sender.end->Send(room::Channel::Unreliable, bytes);
    step(keeper, sender);
    // Only the keeper's connection and the room count are checked, so the server may drop the
    // sender for what it sent.
    if (keeper.closed() || host.server().stats().rooms != 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const room::WireLimits limits;
    room::WireError error;

    room::MessageReader reader(limits, limits.maxEventBytes);
    // The typed reads need a message that parsed. The decoders further down take the raw bytes and
    // run either way.
    if (reader.Parse(bytes, error)) {
        ReadAs<msg::Hello, msg::Ping, msg::JoinRandom, msg::CreateRoom, msg::JoinRoom,
               msg::LeaveRoom, msg::SetProperties, msg::SetRoomOpen, msg::SetRoomVisible,
               msg::Instantiate, msg::Destroy, msg::Call, msg::Transform, msg::Welcome,
               msg::Disconnect, msg::Pong, msg::JoinResult, msg::MemberJoined, msg::MemberLeft,
               msg::MasterChanged, msg::PropertiesChanged, msg::PropertiesReset,
               msg::RoomOpenChanged, msg::RoomVisibleChanged, msg::Instantiated, msg::Destroyed,
               msg::CallEvent, msg::TransformEvent, msg::Error>(reader);
    }
    room::ValueArray values;
    room::DecodeValueArray(bytes, values, limits, error);
    msgpack::zone zone;
    room::CheckValueArray(bytes, limits, zone, error);
    room::TransformState state;
    room::DecodeTransformState(bytes, state, error);
    room::LobbyFilter::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    ThroughTheServer(bytes);
    return 0;
}
