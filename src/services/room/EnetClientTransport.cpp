/*
 * Runs one ENet client host with a single peer, from Disconnected through Connecting and Connected
 * and back. Connect only starts the handshake; Poll has to be called repeatedly after it, since
 * Poll moves the state to Connected, hands packets to the caller and notices a close. Send queues
 * packets, which go out on Flush or the next Poll. The host owns the peer, so a teardown clears
 * peer_ along with host_, and a new Connect is accepted only once the state is Disconnected again.
 */
#include "services/room/EnetClientTransport.h"

#include <enet/enet.h>

#include <charconv>
#include <chrono>
#include <string>

namespace quillet::room {

namespace {
/// How long a deliberate disconnect waits for what was sent last to be acknowledged.
constexpr std::chrono::milliseconds kGoodbyeWait{500};
}  // namespace

void EnetClientTransport::HostDeleter::operator()(_ENetHost* host) const {
    enet_host_destroy(host);
}

EnetClientTransport::EnetClientTransport() : initialised_(enet_initialize() == 0) {}

EnetClientTransport::~EnetClientTransport() {
    Disconnect();
    // The host must be gone before enet_deinitialize, which is called only to balance an
    // enet_initialize that succeeded.
    host_.reset();
    if (initialised_) enet_deinitialize();
}

bool EnetClientTransport::Connect(std::string_view address) {
    if (!initialised_ || state_ != TransportState::Disconnected) return false;
    const size_t colon = address.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string host(address.substr(0, colon));
    const std::string_view portText = address.substr(colon + 1);
    unsigned port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The whole text after the last colon must be a number: "7777x" stops early and fails on end,
    // while 0 and 65536 fail on range.
    if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 ||
        port > 65535) {
        return false;
    }
    ENetAddress target;
    if (enet_address_set_host(&target, host.c_str()) != 0) return false;
    target.port = static_cast<enet_uint16>(port);
    // No bind address, since this end only dials out; one peer, and no bandwidth limits.
    host_.reset(enet_host_create(nullptr, 1, kChannelCount, 0, 0));
    if (!host_) return false;
    peer_ = enet_host_connect(host_.get(), &target, kChannelCount, 0);
    if (!peer_) {
        host_.reset();
        return false;
    }
    // A lost server is noticed within seconds, not ENet's default half minute.
    enet_peer_timeout(peer_, 0, 3000, 8000);
    state_ = TransportState::Connecting;
    closeReason_ = TransportClose::None;
    closeCause_ = DisconnectCause::None;
    return true;
}

void EnetClientTransport::Disconnect() {
    // A close that Poll has already handled ends here, so closeReason_ keeps Remote or
    // ConnectFailed instead of turning into Local.
    if (state_ == TransportState::Disconnected) return;
    if (peer_ && state_ == TransportState::Connected) {
        // What was sent last (a leave, say) must reach the server first: a plain disconnect
        // drops what is still unacknowledged on both ends. The disconnect goes once the queue
        // is through, waited for briefly.
        enet_peer_disconnect_later(peer_, 0);
        const auto until = std::chrono::steady_clock::now() + kGoodbyeWait;
        ENetEvent event;
        while (std::chrono::steady_clock::now() < until &&
               enet_host_service(host_.get(), &event, 5) >= 0) {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) break;
            // Packets that arrive during the wait are not delivered, but they still have to be
            // freed.
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    } else if (peer_) {
        // The connection is not up yet, so there is nothing to wait for; the flush sends the
        // notice out before the host is destroyed.
        enet_peer_disconnect(peer_, 0);
        enet_host_flush(host_.get());
    }
    peer_ = nullptr;
    host_.reset();
    state_ = TransportState::Disconnected;
    closeReason_ = TransportClose::Local;
}

bool EnetClientTransport::Send(Channel channel, std::span<const uint8_t> bytes) {
    if (state_ != TransportState::Connected) return false;
    const enet_uint32 flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (!packet) return false;
    if (enet_peer_send(peer_, static_cast<enet_uint8>(channel), packet) != 0) {
        // ENet takes the packet over only when queueing succeeds; after a failure it is still ours
        // to free.
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void EnetClientTransport::Poll(const PacketHandler& onPacket) {
    if (!host_) return;
    ENetEvent event;
    // onPacket may call Disconnect, which destroys the host, so host_ is tested again on each
    // turn. The timeout of 0 keeps the loop from waiting for traffic.
    while (host_ && enet_host_service(host_.get(), &event, 0) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                state_ = TransportState::Connected;
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                const Channel channel =
                    event.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
                if (state_ == TransportState::Connected) {
                    onPacket(channel, {event.packet->data, event.packet->dataLength});
                }
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                closeReason_ = state_ == TransportState::Connecting ? TransportClose::ConnectFailed
                                                                    : TransportClose::Remote;
                // The number sent with the disconnect becomes a cause only inside the enum's
                // range; 0 and values from kDisconnectCauseCount up become None.
                closeCause_ =
                    event.data > 0 && event.data < static_cast<enet_uint32>(kDisconnectCauseCount)
                        ? static_cast<DisconnectCause>(event.data)
                        : DisconnectCause::None;
                state_ = TransportState::Disconnected;
                peer_ = nullptr;
                host_.reset();
                return;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
}

void EnetClientTransport::Flush() {
    if (host_) enet_host_flush(host_.get());
}

}  // namespace quillet::room
