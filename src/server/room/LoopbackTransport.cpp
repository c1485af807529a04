/*
 * Carries a room server's traffic over the simulated network that it shares with the client ends
 * it creates. Poll advances the clock, reports links lost to a cut, then hands each due packet to
 * the handler as a connect, message or disconnect. The serverOpen flag of a link is what stops
 * further sends and a second disconnect report once the server's side has ended.
 */
#include "server/room/LoopbackTransport.h"

namespace quillet::roomd {

using Kind = LoopbackNetwork::Kind;

LoopbackTransport::LoopbackTransport(LoopbackOptions options)
    : network_(std::make_shared<LoopbackNetwork>(options)) {}

std::unique_ptr<LoopbackClientTransport> LoopbackTransport::CreateClient() {
    return std::make_unique<LoopbackClientTransport>(network_);
}

void LoopbackTransport::Poll(double now, ServerTransportHandler& handler) {
    network_->SetNow(now);
    for (PeerId peer : network_->TakeLostForServer()) {
        LoopbackNetwork::Link* link = network_->FindLink(peer);
        const bool report = link && link->serverOpen;
        // Cleared before the handler runs, so a Send or Close made from inside the callback does
        // nothing.
        if (link) link->serverOpen = false;
        if (report) handler.OnPeerDisconnected(peer, now);
    }
    LoopbackNetwork::Packet packet;
    while (network_->NextForServer(packet)) {
        LoopbackNetwork::Link* link = network_->FindLink(packet.peer);
        switch (packet.kind) {
            case Kind::Open:
                // Queued before the handler hears of the peer, so reliable messages it sends from
                // the callback arrive after the accept.
                network_->ToClient(packet.peer, Kind::Accept, room::Channel::Reliable, {});
                handler.OnPeerConnected(packet.peer, now);
                break;
            case Kind::Data:
                if (link) handler.OnPeerMessage(packet.peer, packet.channel, packet.bytes, now);
                break;
            case Kind::Close: {
                // A peer the server closed itself is not reported again.
                const bool report = link && link->serverOpen;
                // `link` dangles from here on, which is why serverOpen is read first.
                network_->DropLink(packet.peer);
                if (report) handler.OnPeerDisconnected(packet.peer, now);
                break;
            }
            case Kind::Accept:
                break;
        }
    }
}

void LoopbackTransport::Send(PeerId peer, room::Channel channel, std::span<const uint8_t> bytes) {
    LoopbackNetwork::Link* link = network_->FindLink(peer);
    if (!link || !link->serverOpen || !link->clientOpen) return;
    network_->ToClient(peer, Kind::Data, channel, bytes);
}

void LoopbackTransport::Close(PeerId peer) {
    LoopbackNetwork::Link* link = network_->FindLink(peer);
    if (!link || !link->serverOpen) return;
    network_->ToClient(peer, Kind::Close, room::Channel::Reliable, {});
    link->serverOpen = false;
}

void LoopbackTransport::Abort(PeerId peer, room::DisconnectCause cause) {
    LoopbackNetwork::Link* link = network_->FindLink(peer);
    if (!link || !link->serverOpen) return;
    // Unlike Close, which lets queued packets arrive first, this discards them and leaves the
    // goodbye with its cause byte as the only thing queued.
    link->toClient.clear();
    const uint8_t goodbye[1] = {static_cast<uint8_t>(cause)};
    network_->ToClient(peer, Kind::Close, room::Channel::Reliable, goodbye);
    link->serverOpen = false;
}

size_t LoopbackTransport::QueuedReliableBytes(PeerId peer) const {
    const LoopbackNetwork::Link* link = network_->FindLink(peer);
    if (!link || !link->serverOpen) return 0;
    size_t bytes = 0;
    // Counts payload bytes the client end has not yet taken, including packets already due.
    for (const auto& [at, packet] : link->toClient)
        if (packet.channel == room::Channel::Reliable) bytes += packet.bytes.size();
    return bytes;
}

}  // namespace quillet::roomd
