#pragma once

#include <memory>
#include <string_view>

#include "services/room/wire/ClientTransport.h"

struct _ENetHost;
struct _ENetPeer;

namespace quillet::room {

/// The client end over ENet (UDP): channel 0 reliable and ordered, channel 1 unreliable and
/// sequenced. Sends are queued until Flush(), which RoomConnection calls once per Service().
class EnetClientTransport final : public ClientTransport {
public:
    EnetClientTransport();
    ~EnetClientTransport() override;

    /// `address` is "host:port" (a name or an IPv4 address).
    bool Connect(std::string_view address) override;
    void Disconnect() override;
    TransportState state() const override { return state_; }
    TransportClose closeReason() const override { return closeReason_; }
    DisconnectCause closeCause() const override { return closeCause_; }
    bool Send(Channel channel, std::span<const uint8_t> bytes) override;
    void Poll(const PacketHandler& onPacket) override;
    void Flush() override;

private:
    struct HostDeleter {
        void operator()(_ENetHost* host) const;
    };

    bool initialised_ = false;
    std::unique_ptr<_ENetHost, HostDeleter> host_;
    _ENetPeer* peer_ = nullptr;  // owned by host_
    TransportState state_ = TransportState::Disconnected;
    TransportClose closeReason_ = TransportClose::None;
    DisconnectCause closeCause_ = DisconnectCause::None;
};

}  // namespace quillet::room
