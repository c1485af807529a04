#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "services/room/wire/RoomCodes.h"

namespace quillet::room {

enum class TransportState { Disconnected, Connecting, Connected };

/// Why the transport is (or went) down.
enum class TransportClose { None, Local, Remote, Timeout, ConnectFailed };

/// The client end of a connection to a room server: bytes in, bytes out, on two channels. The
/// loopback network and ENet both provide one. Single-threaded: call everything from the thread
/// that owns the connection.
class ClientTransport {
public:
    using PacketHandler = std::function<void(Channel, std::span<const uint8_t>)>;

    virtual ~ClientTransport() = default;

    /// Starts connecting to `address` ("host:port"; the loopback network ignores it). False when
    /// the address is unusable; the state then stays Disconnected.
    virtual bool Connect(std::string_view address) = 0;
    /// Closes the connection after what has been sent so far; no packets arrive afterwards.
    virtual void Disconnect() = 0;
    virtual TransportState state() const = 0;
    /// Why the last connection ended (None while connecting or connected).
    virtual TransportClose closeReason() const = 0;
    /// The cause the server gave in the transport's own goodbye when it closed the connection
    /// at once, without a message first (None otherwise).
    virtual DisconnectCause closeCause() const { return DisconnectCause::None; }
    /// Queues a packet; false when not connected. Reliable packets arrive once, in order;
    /// unreliable ones may be lost and never arrive after a newer one.
    virtual bool Send(Channel channel, std::span<const uint8_t> bytes) = 0;
    /// Hands every packet that has arrived to `onPacket`, in arrival order, and updates the state.
    virtual void Poll(const PacketHandler& onPacket) = 0;
    /// Pushes queued packets out (ENet batches everything queued for the peer into few datagrams).
    virtual void Flush() = 0;
};

}  // namespace quillet::room
