#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "services/room/wire/RoomCodes.h"

namespace quillet::roomd {

/// A connection as the server's transport names it; never reused while the server runs.
using PeerId = uint32_t;

/// What a transport reports to the server core. `now` is the server's clock in seconds.
class ServerTransportHandler {
public:
    virtual void OnPeerConnected(PeerId peer, double now) = 0;
    virtual void OnPeerMessage(PeerId peer, room::Channel channel, std::span<const uint8_t> bytes,
                               double now) = 0;
    virtual void OnPeerDisconnected(PeerId peer, double now) = 0;
    /// The transport refused something the peer sent before it became a message (a packet over
    /// its size limit, say): the server closes the peer and logs `reason`.
    virtual void OnPeerRefused(PeerId /*peer*/, const std::string& /*reason*/, double /*now*/) {}
    /// Before each batch the transport reads: the oldest datagram waiting has waited this long.
    virtual void OnBacklog(double /*waitedSeconds*/, double /*now*/) {}

protected:
    ~ServerTransportHandler() = default;
};

/// The server side of a transport: the loopback network or ENet.
class ServerTransport {
public:
    virtual ~ServerTransport() = default;

    /// Delivers what has arrived by `now` to `handler`, without blocking: everything, or as much
    /// as the transport's time for one poll allows (the rest waits for the next).
    virtual void Poll(double now, ServerTransportHandler& handler) = 0;
    /// Queues bytes for one peer; nothing goes out before Flush().
    virtual void Send(PeerId peer, room::Channel channel, std::span<const uint8_t> bytes) = 0;
    /// Queues the same bytes for several peers (ENet shares one packet between them).
    virtual void Broadcast(std::span<const PeerId> peers, room::Channel channel,
                           std::span<const uint8_t> bytes) {
        for (PeerId peer : peers) Send(peer, channel, bytes);
    }
    /// Closes a peer after what is queued for it; no OnPeerDisconnected follows for it.
    virtual void Close(PeerId peer) = 0;
    /// Closes a peer now and frees what is queued for it, which it will never get; the cause
    /// travels in the transport's own goodbye. No OnPeerDisconnected follows for it.
    virtual void Abort(PeerId peer, room::DisconnectCause cause) = 0;
    /// Bytes of reliable data queued for a peer that it has not acknowledged yet: what a client
    /// that stops reading makes the server hold.
    virtual size_t QueuedReliableBytes(PeerId peer) const = 0;
    /// Sends everything queued: once per server tick, so what goes to one peer is batched.
    virtual void Flush() = 0;
    /// Seconds the oldest datagram that has arrived and not been polled yet has waited: how far
    /// behind the server is. 0 when nothing waits or the transport cannot tell.
    virtual double WaitingSeconds() const { return 0; }
};

}  // namespace quillet::roomd
