#include "server/room/EnetServerTransport.h"

#include <enet/enet.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <fmt/format.h>

namespace quillet::roomd {

namespace {

PeerId IdOf(const ENetPeer* peer) {
    return static_cast<PeerId>(reinterpret_cast<uintptr_t>(peer->data));
}

// ENet's intercept callback is given only the host: the transport that services it sets itself
// here for the length of each service call, on its own thread.
thread_local EnetServerTransport* tServicing = nullptr;

struct ServicingScope {
    explicit ServicingScope(EnetServerTransport* transport) { tServicing = transport; }
    ~ServicingScope() { tServicing = nullptr; }
};

uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

void EnetServerTransport::HostDeleter::operator()(_ENetHost* host) const {
    enet_host_destroy(host);
    enet_deinitialize();
}

std::unique_ptr<EnetServerTransport> EnetServerTransport::Open(const std::string& address,
                                                               uint16_t port, size_t maxPeers,
                                                               size_t maxPacketBytes,
                                                               std::string& error,
                                                               size_t maxPerAddress) {
    if (enet_initialize() != 0) {
        error = "ENet could not be initialised";
        return nullptr;
    }
    ENetAddress bind;
    bind.port = port;
    if (address.empty() || address == "0.0.0.0") {
        bind.host = ENET_HOST_ANY;
    } else if (enet_address_set_host_ip(&bind, address.c_str()) != 0) {
        enet_deinitialize();
        error = fmt::format("\"{}\" is not an IPv4 address", address);
        return nullptr;
    }
    ENetHost* host = enet_host_create(&bind, std::min(std::max<size_t>(maxPeers, 1), kMaxPeers),
                                      room::kChannelCount, 0, 0);
    if (!host) {
        enet_deinitialize();
        error = fmt::format("cannot bind {}:{}", address, port);
        return nullptr;
    }
    // ENet would otherwise reassemble packets of up to 32 MB for any peer.
    host->maximumPacketSize = maxPacketBytes;
    host->maximumWaitingData = 4 * maxPacketBytes;
    host->intercept = &EnetServerTransport::Intercept;
    // ENet refuses a connection from an address that holds this many already, before it takes
    // a place.
    if (maxPerAddress > 0) host->duplicatePeers = maxPerAddress;
    // Thousands of peers share one socket: ENet's 256 KB buffers overflow in a burst, and every
    // datagram dropped there costs a reliable resend (hundreds of milliseconds) later.
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kSocketBufferBytes);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, kSocketBufferBytes);
    // The kernel stamps each datagram's arrival, so the server can tell how long its oldest
    // unread datagram has waited, and how long what it reads had waited.
    const int stamp = 1;
    setsockopt(host->socket, SOL_SOCKET, SO_TIMESTAMPNS, &stamp, sizeof stamp);
    std::unique_ptr<EnetServerTransport> transport(new EnetServerTransport());
    transport->host_.reset(host);
    transport->batch_ = std::make_unique<EnetSocketBatch>(host->socket, host->mtu);
    ENetAddress bound;
    if (enet_socket_get_address(host->socket, &bound) == 0) {
        transport->port_ = bound.port;
    } else {
        transport->port_ = port;
    }
    return transport;
}

EnetServerTransport::~EnetServerTransport() {
    // Packets still pending were never handed to ENet.
    for (const PendingSend& send : pending_) {
        if (send.lastUse && send.packet->referenceCount == 0) enet_packet_destroy(send.packet);
    }
}

void EnetServerTransport::Wait(double seconds) {
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    const auto ms = static_cast<enet_uint32>(std::max(0.0, seconds) * 1000.0);
    enet_socket_wait(host_->socket, &condition, ms);
}

void EnetServerTransport::Poll(double now, ServerTransportHandler& handler) {
    ServicingScope scope(this);
    // ENet reads in batches, and what it sends meanwhile (acknowledgements, mostly) waits for
    // Flush, to leave with the tick's replies and inside them where they fit.
    EnetSocketBatch::Scope route(*batch_);
    ENetEvent event;
    // enet_host_service reads up to 256 datagrams and walks every peer to send
    // acknowledgements; the events of the batch are then taken with enet_host_check_events,
    // which does neither. Batches that bring no event (datagrams that are not ENet's, say) go on
    // as long as the socket holds more: stopping at the first would leave a flood of them in
    // front of the real clients' datagrams until the socket overflows. Bounded, so a flood
    // cannot hold off the tick.
    int events = 0;
    timespec started{};
    clock_gettime(CLOCK_MONOTONIC, &started);
    for (int batch = 0; batch < 1000 && events < 100000; ++batch) {
        // Told at every batch, so a stall in the middle of a poll is seen by the next batch.
        handler.OnBacklog(WaitingSeconds(), now);
        const int serviced = enet_host_service(host_.get(), &event, 0);
        // And what the batch read had waited, before any of its events is handled: a stall
        // between the look above and the read would otherwise go unseen.
        if (const auto waited = batch_->TakeReadWaited()) handler.OnBacklog(*waited, now);
        if (serviced < 0) break;
        if (serviced > 0) {
            do {
                Handle(event, now, handler);
            } while (++events < 100000 && enet_host_check_events(host_.get(), &event) > 0);
        }
        ReportRefused(now, handler);
        if (pollBudget_ > 0) {
            timespec at{};
            clock_gettime(CLOCK_MONOTONIC, &at);
            const double spent = static_cast<double>(at.tv_sec - started.tv_sec) +
                                 static_cast<double>(at.tv_nsec - started.tv_nsec) * 1e-9;
            if (spent >= pollBudget_) break;
        }
        // A drained socket needs no further service call, and so no further walk.
        if (batch_->HasUnread()) continue;
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        if (enet_socket_wait(host_->socket, &condition, 0) != 0 ||
            !(condition & ENET_SOCKET_WAIT_RECEIVE))
            break;
    }
}

double EnetServerTransport::WaitingSeconds() const {
    uint8_t first = 0;
    iovec part{.iov_base = &first, .iov_len = sizeof first};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(host_->socket, &message, MSG_PEEK | MSG_DONTWAIT) < 0) return 0;
    return EnetSocketBatch::Waited(message).value_or(0.0);
}

int EnetServerTransport::Intercept(_ENetHost* host, _ENetEvent*) {
    if (tServicing && tServicing->host_.get() == host)
        tServicing->Inspect(host->receivedData, host->receivedDataLength);
    return 0;  // ENet handles the datagram as usual
}

void EnetServerTransport::Inspect(const uint8_t* data, size_t length) {
    ENetHost* host = host_.get();
    if (length < 2) return;
    const uint16_t head = Read16(data);
    if (head & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return;  // no compressor is set
    const size_t peerId =
        head & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (peerId >= host->peerCount) return;
    ENetPeer* peer = &host->peers[peerId];
    if (peer->state != ENET_PEER_STATE_CONNECTED ||
        peer->address.host != host->receivedAddress.host ||
        peer->address.port != host->receivedAddress.port)
        return;
    size_t at = head & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME ? 4 : 2;
    while (at + sizeof(ENetProtocolCommandHeader) <= length) {
        const uint8_t command = data[at] & ENET_PROTOCOL_COMMAND_MASK;
        if (command == ENET_PROTOCOL_COMMAND_NONE || command >= ENET_PROTOCOL_COMMAND_COUNT) return;
        const size_t size = enet_protocol_command_size(command);
        if (size == 0 || at + size > length) return;
        const uint8_t* c = data + at;
        size_t payload = 0;
        switch (command) {
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT: {
                const size_t total = Read32(c + offsetof(ENetProtocolSendFragment, totalLength));
                if (total > host->maximumPacketSize) {
                    oversized_.emplace_back(IdOf(peer), total);
                    return;
                }
                payload = Read16(c + offsetof(ENetProtocolSendFragment, dataLength));
                break;
            }
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
                payload = Read16(c + offsetof(ENetProtocolSendReliable, dataLength));
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
                payload = Read16(c + offsetof(ENetProtocolSendUnreliable, dataLength));
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                payload = Read16(c + offsetof(ENetProtocolSendUnsequenced, dataLength));
                break;
            default:
                break;
        }
        at += size + payload;
    }
}

void EnetServerTransport::ReportRefused(double now, ServerTransportHandler& handler) {
    if (oversized_.empty()) return;
    std::vector<std::pair<PeerId, size_t>> refused;
    refused.swap(oversized_);
    for (const auto& [id, bytes] : refused) {
        auto it = connections_.find(id);
        if (it == connections_.end() || it->second.closing) continue;
        handler.OnPeerRefused(id,
                              fmt::format("a message of {} bytes, over the transport's limit of {}",
                                          bytes, host_->maximumPacketSize),
                              now);
    }
}

void EnetServerTransport::Handle(_ENetEvent& event, double now, ServerTransportHandler& handler) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            const PeerId id = nextPeer_++;
            event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
            // The same timeout as the client's: a member that drops is counted away about when
            // its client notices, so a rejoin does not find its old link still counted alive.
            enet_peer_timeout(event.peer, 0, 3000, 8000);
            // ENet narrows a peer's window of reliable data in flight whenever an
            // acknowledgement comes back later than the ones before, down to one datagram. A
            // server that falls behind reads every acknowledgement late, so every window would
            // shut at once and the relays pile up in ENet's queues, which it walks in full at
            // every send: the further behind, the costlier each tick. The window stays as wide
            // as the connection agreed (64 KiB at most in flight); resends still back off.
            enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                         ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
            connections_[id] = Connection{event.peer, false};
            handler.OnPeerConnected(id, now);
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            auto it = connections_.find(IdOf(event.peer));
            if (it != connections_.end() && !it->second.closing) {
                const auto channel =
                    event.channelID == 0 ? room::Channel::Reliable : room::Channel::Unreliable;
                handler.OnPeerMessage(it->first, channel,
                                      {event.packet->data, event.packet->dataLength}, now);
            }
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            auto it = connections_.find(IdOf(event.peer));
            if (it == connections_.end()) break;
            const bool report = !it->second.closing;
            const PeerId id = it->first;
            connections_.erase(it);
            if (report) handler.OnPeerDisconnected(id, now);
            break;
        }
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

_ENetPacket* EnetServerTransport::MakePacket(room::Channel channel,
                                             std::span<const uint8_t> bytes) {
    const enet_uint32 flags = channel == room::Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    return enet_packet_create(bytes.data(), bytes.size(), flags);
}

void EnetServerTransport::Send(PeerId peer, room::Channel channel, std::span<const uint8_t> bytes) {
    auto it = connections_.find(peer);
    if (it == connections_.end()) return;
    ENetPacket* packet = MakePacket(channel, bytes);
    if (!packet) return;
    pending_.push_back({peer, packet, static_cast<uint8_t>(channel), true});
}

void EnetServerTransport::Broadcast(std::span<const PeerId> peers, room::Channel channel,
                                    std::span<const uint8_t> bytes) {
    if (peers.empty()) return;
    ENetPacket* packet = MakePacket(channel, bytes);
    if (!packet) return;
    for (size_t i = 0; i < peers.size(); ++i) {
        pending_.push_back(
            {peers[i], packet, static_cast<uint8_t>(channel), i + 1 == peers.size()});
    }
}

void EnetServerTransport::Close(PeerId peer) {
    auto it = connections_.find(peer);
    if (it == connections_.end() || it->second.closing) return;
    it->second.closing = true;
    closing_.push_back(peer);
}

void EnetServerTransport::Abort(PeerId peer, room::DisconnectCause cause) {
    auto it = connections_.find(peer);
    if (it == connections_.end() || it->second.aborted) return;
    it->second.closing = true;
    it->second.aborted = true;
    // Discards the peer's queues at once and sends ENet's own goodbye, which carries the cause.
    enet_peer_disconnect(it->second.peer, static_cast<enet_uint32>(cause));
}

size_t EnetServerTransport::QueuedReliableBytes(PeerId peer) const {
    auto it = connections_.find(peer);
    if (it == connections_.end() || it->second.aborted) return 0;
    size_t bytes = 0;
    auto add = [&bytes](ENetList& list) {
        for (ENetListIterator node = enet_list_begin(&list); node != enet_list_end(&list);
             node = enet_list_next(node)) {
            const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(node);
            if (command->packet &&
                (command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE))
                bytes += command->fragmentLength;
        }
    };
    // Waiting to go out (the reliable window is full while the peer does not acknowledge) and
    // sent but not acknowledged.
    ENetPeer* p = it->second.peer;
    add(p->outgoingCommands);
#if ENET_VERSION >= ENET_VERSION_CREATE(1, 3, 18)
    add(p->outgoingSendReliableCommands);
#endif
    add(p->sentReliableCommands);
    return bytes;
}

void EnetServerTransport::Flush() {
    for (const PendingSend& send : pending_) {
        auto it = connections_.find(send.peer);
        if (it != connections_.end() && !it->second.aborted)
            enet_peer_send(it->second.peer, send.channel, send.packet);
        // Before the flush ENet has released nothing, so a count of 0 means no peer took it.
        if (send.lastUse && send.packet->referenceCount == 0) enet_packet_destroy(send.packet);
    }
    pending_.clear();
    for (PeerId id : closing_) {
        auto it = connections_.find(id);
        if (it != connections_.end() && !it->second.aborted)
            enet_peer_disconnect_later(it->second.peer, 0);
    }
    closing_.clear();
    {
        EnetSocketBatch::Scope route(*batch_);
        enet_host_flush(host_.get());
    }
    batch_->SendHeld();
}

}  // namespace quillet::roomd
