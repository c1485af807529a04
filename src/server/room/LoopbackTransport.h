#pragma once

#include <memory>

#include "server/room/LoopbackClientTransport.h"
#include "server/room/LoopbackNetwork.h"
#include "server/room/ServerTransport.h"

namespace quillet::roomd {

/// The server side of the in-process network. Time is whatever the caller steps it to, so a
/// server on it runs on simulated time.
class LoopbackTransport final : public ServerTransport {
public:
    explicit LoopbackTransport(LoopbackOptions options = {});

    /// A new, unconnected client end on this network.
    std::unique_ptr<LoopbackClientTransport> CreateClient();
    /// Moves the network's clock (it never goes back); sends are stamped with it.
    void SetNow(double now) { network_->SetNow(now); }
    double now() const { return network_->now(); }

    void Poll(double now, ServerTransportHandler& handler) override;
    void Send(PeerId peer, room::Channel channel, std::span<const uint8_t> bytes) override;
    void Close(PeerId peer) override;
    void Abort(PeerId peer, room::DisconnectCause cause) override;
    size_t QueuedReliableBytes(PeerId peer) const override;
    void Flush() override {}

private:
    std::shared_ptr<LoopbackNetwork> network_;
};

}  // namespace quillet::roomd
