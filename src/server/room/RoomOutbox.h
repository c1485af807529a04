/*
 * Sends messages to peers by way of one reused buffer and counts what goes out. Send() and
 * SendAll() encode and pass the bytes on; a caller that wants to send the same bytes more than
 * once calls Encode() and hands encoded() to SendRaw() or SendRawAll(). The transport and the log
 * are held by reference, so both must outlive this object.
 */
#pragma once

#include <cstdint>
#include <span>

#include "server/common/ServerLog.h"
#include "server/room/ServerTransport.h"
#include "services/room/wire/MessageCodec.h"

namespace quillet::roomd {

/// Encodes server messages once and hands the bytes to the transport, for one peer or many.
class RoomOutbox {
public:
    RoomOutbox(ServerTransport& transport, const room::WireLimits& limits, server::ServerLog& log)
        : transport_(transport), limits_(limits), log_(log) {}

    template <typename M>
    void Send(PeerId peer, const M& message, room::Channel channel = room::Channel::Reliable) {
        if (!Encode(message)) return;
        SendRaw(peer, channel, buffer_.span());
    }
    template <typename M>
    void SendAll(std::span<const PeerId> peers, const M& message,
                 room::Channel channel = room::Channel::Reliable) {
        // With no recipients nothing is encoded, so encoded() still gives the earlier bytes.
        if (peers.empty() || !Encode(message)) return;
        SendRawAll(peers, channel, buffer_.span());
    }
    /// Encodes into the shared buffer; the bytes stay valid until the next Encode.
    template <typename M>
    bool Encode(const M& message) {
        if (room::EncodeMessage(message, buffer_, limits_)) return true;
        // The caller of Send() learns nothing of this: the log line is the only trace.
        log_.Error("RoomOutbox.Encode: {} has a field out of range; not sent",
                   room::msg::MessageTypeName(static_cast<int32_t>(M::kType)));
        return false;
    }
    std::span<const uint8_t> encoded() const { return buffer_.span(); }

    void SendRaw(PeerId peer, room::Channel channel, std::span<const uint8_t> bytes) {
        transport_.Send(peer, channel, bytes);
        ++messagesSent_;
        bytesSent_ += bytes.size();
    }
    void SendRawAll(std::span<const PeerId> peers, room::Channel channel,
                    std::span<const uint8_t> bytes) {
        if (peers.empty()) return;
        transport_.Broadcast(peers, channel, bytes);
        // Counted per recipient: 20 bytes for 5 peers add 5 messages and 100 bytes.
        messagesSent_ += peers.size();
        bytesSent_ += bytes.size() * peers.size();
    }

    uint64_t messagesSent() const { return messagesSent_; }
    uint64_t bytesSent() const { return bytesSent_; }

private:
    ServerTransport& transport_;
    room::WireLimits limits_;
    server::ServerLog& log_;
    room::WireBuffer buffer_;
    uint64_t messagesSent_ = 0;
    uint64_t bytesSent_ = 0;
};

}  // namespace quillet::roomd
