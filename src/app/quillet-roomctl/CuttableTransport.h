#pragma once

#include <memory>

#include "services/room/wire/ClientTransport.h"

namespace quillet::room {

/// A client transport that can be cut off by hand: while cut it neither sends nor services its
/// link, as if the network had gone (the server stops hearing it and times it out). When the cut
/// ends the link counts as timed out, and the connection on top reconnects.
class CuttableTransport final : public ClientTransport {
public:
    explicit CuttableTransport(std::unique_ptr<ClientTransport> inner) : inner_(std::move(inner)) {}

    /// Cuts the link until Restore().
    void Cut() { cut_ = true; }
    /// Ends the cut: the link it had is gone.
    void Restore();
    bool isCut() const { return cut_; }

    bool Connect(std::string_view address) override;
    void Disconnect() override;
    TransportState state() const override;
    TransportClose closeReason() const override;
    DisconnectCause closeCause() const override { return inner_->closeCause(); }
    bool Send(Channel channel, std::span<const uint8_t> bytes) override;
    void Poll(const PacketHandler& onPacket) override;
    void Flush() override;

private:
    std::unique_ptr<ClientTransport> inner_;
    bool cut_ = false;
    bool timedOut_ = false;  // the link the cut broke, until the next connect
};

}  // namespace quillet::room
