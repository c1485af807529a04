/*
 * Plays the client end of a connection over an in-memory network shared with the server. Connect()
 * opens a link and queues an Open; Poll() then moves the state on as it takes packets from the
 * link. Send() refuses data until Poll() has seen the Accept.
 */
#include "server/room/LoopbackClientTransport.h"

namespace quillet::roomd {

using Kind = LoopbackNetwork::Kind;

LoopbackClientTransport::LoopbackClientTransport(std::shared_ptr<LoopbackNetwork> network)
    : network_(std::move(network)) {}

LoopbackClientTransport::~LoopbackClientTransport() {
    Disconnect();
}

bool LoopbackClientTransport::Connect(std::string_view) {
    if (state_ != room::TransportState::Disconnected) return false;
    peer_ = network_->OpenLink();
    state_ = room::TransportState::Connecting;
    closeReason_ = room::TransportClose::None;
    closeCause_ = room::DisconnectCause::None;
    // A cut that outlasts the old link must cover the new one too, so it is set before the Open is
    // queued.
    network_->Cut(peer_, cutUntil_);
    network_->ToServer(peer_, Kind::Open, room::Channel::Reliable, {});
    return true;
}

void LoopbackClientTransport::Cut(double seconds) {
    cutUntil_ = network_->now() + seconds;
    if (state_ != room::TransportState::Disconnected) network_->Cut(peer_, cutUntil_);
}

void LoopbackClientTransport::Disconnect() {
    // A second call changes nothing, so a close reason set by Poll() survives the destructor or a
    // late Disconnect().
    if (state_ == room::TransportState::Disconnected) return;
    if (auto* link = network_->FindLink(peer_)) {
        link->clientOpen = false;
        link->toClient.clear();
        network_->ToServer(peer_, Kind::Close, room::Channel::Reliable, {});
    }
    state_ = room::TransportState::Disconnected;
    closeReason_ = room::TransportClose::Local;
}

bool LoopbackClientTransport::Send(room::Channel channel, std::span<const uint8_t> bytes) {
    if (state_ != room::TransportState::Connected) return false;
    network_->ToServer(peer_, Kind::Data, channel, bytes);
    return true;
}

void LoopbackClientTransport::Poll(const PacketHandler& onPacket) {
    if (state_ == room::TransportState::Disconnected) return;
    if (auto* link = network_->FindLink(peer_); link && network_->IsLost(*link)) {
        // Chosen from the state before it changes: a link lost while connecting never worked, one
        // lost later timed out.
        closeReason_ = state_ == room::TransportState::Connecting
                           ? room::TransportClose::ConnectFailed
                           : room::TransportClose::Timeout;
        state_ = room::TransportState::Disconnected;
        link->clientOpen = false;
        // The link goes only when the server's end is finished with it as well; until then it
        // stays for the server.
        if (link->serverLost || !link->serverOpen) network_->DropLink(peer_);
        return;
    }
    LoopbackNetwork::Packet packet;
    while (network_->NextForClient(peer_, packet)) {
        switch (packet.kind) {
            case Kind::Accept:
                state_ = room::TransportState::Connected;
                break;
            case Kind::Data:
                // Data that arrives before the Accept is taken off the link and dropped.
                if (state_ == room::TransportState::Connected)
                    onPacket(packet.channel, packet.bytes);
                break;
            case Kind::Close:
            case Kind::Open:
                state_ = room::TransportState::Disconnected;
                closeReason_ = room::TransportClose::Remote;
                // An abort's goodbye carries its cause, as ENet's does.
                if (packet.kind == Kind::Close && packet.bytes.size() == 1)
                    closeCause_ = static_cast<room::DisconnectCause>(packet.bytes[0]);
                network_->DropLink(peer_);
                return;
        }
        // The handler may have disconnected this end.
        if (state_ == room::TransportState::Disconnected) return;
    }
}

}  // namespace quillet::roomd
