#pragma once

#include <memory>

#include "server/room/LoopbackNetwork.h"
#include "services/room/wire/ClientTransport.h"

namespace quillet::roomd {

/// A client end on the loopback network; made by LoopbackTransport::CreateClient().
class LoopbackClientTransport final : public room::ClientTransport {
public:
    explicit LoopbackClientTransport(std::shared_ptr<LoopbackNetwork> network);
    ~LoopbackClientTransport() override;

    bool Connect(std::string_view address) override;
    void Disconnect() override;
    room::TransportState state() const override { return state_; }
    room::TransportClose closeReason() const override { return closeReason_; }
    room::DisconnectCause closeCause() const override { return closeCause_; }
    bool Send(room::Channel channel, std::span<const uint8_t> bytes) override;
    void Poll(const PacketHandler& onPacket) override;
    void Flush() override {}

    /// The peer id the server knows this end by (0 before the first connect).
    PeerId peer() const { return peer_; }
    /// Cuts this end off the network for `seconds` from the network's now: the link it has and
    /// every link it opens meanwhile carry nothing either way (see LoopbackNetwork::Cut).
    void Cut(double seconds);

private:
    std::shared_ptr<LoopbackNetwork> network_;
    PeerId peer_ = 0;
    room::TransportState state_ = room::TransportState::Disconnected;
    room::TransportClose closeReason_ = room::TransportClose::None;
    room::DisconnectCause closeCause_ = room::DisconnectCause::None;
    double cutUntil_ = 0;
};

}  // namespace quillet::roomd
