#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/room/EnetSocketBatch.h"
#include "server/room/ServerTransport.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;
struct _ENetEvent;

namespace quillet::roomd {

/// The room server's UDP transport over ENet: channel 0 reliable and ordered, channel 1
/// unreliable and sequenced. Sends are held until Flush(), once per server tick, so ENet packs
/// everything for one peer into as few datagrams as it can.
class EnetServerTransport final : public ServerTransport {
public:
    /// Binds `address:port` (port 0 takes a free one). ENet refuses packets longer than
    /// `maxPacketBytes` either way and drops incoming ones before reassembling them; the peer
    /// that sends one is reported as refused. ENet takes at most `maxPerAddress` connections
    /// from one IP address (0: no cap). Null with `error` set on failure.
    static std::unique_ptr<EnetServerTransport> Open(const std::string& address, uint16_t port,
                                                     size_t maxPeers, size_t maxPacketBytes,
                                                     std::string& error, size_t maxPerAddress = 0);
    ~EnetServerTransport() override;

    uint16_t port() const { return port_; }
    /// ENet addresses a peer with 12 bits: no host holds more than this many connections.
    static constexpr size_t kMaxPeers = 4095;

    /// Sleeps until a datagram arrives or `seconds` pass.
    void Wait(double seconds);
    /// The longest one poll goes on reading and handling (0: until the socket is drained).
    /// What is left waits in the socket for the next poll, so a server that has fallen behind
    /// still sends what it relayed, and runs its housekeeping, every so often.
    void SetPollBudget(double seconds) { pollBudget_ = seconds; }

    void Poll(double now, ServerTransportHandler& handler) override;
    void Send(PeerId peer, room::Channel channel, std::span<const uint8_t> bytes) override;
    void Broadcast(std::span<const PeerId> peers, room::Channel channel,
                   std::span<const uint8_t> bytes) override;
    void Close(PeerId peer) override;
    void Abort(PeerId peer, room::DisconnectCause cause) override;
    size_t QueuedReliableBytes(PeerId peer) const override;
    void Flush() override;
    /// Peeks at the kernel's arrival time of the next datagram.
    double WaitingSeconds() const override;
    /// What went through the batched socket layer (ENet's reads and sends while it polls and
    /// flushes).
    const EnetSocketBatch::Counts& socketCounts() const { return batch_->counts(); }

private:
    struct HostDeleter {
        void operator()(_ENetHost* host) const;
    };
    struct Connection {
        _ENetPeer* peer = nullptr;
        bool closing = false;  // closed by the server: silent from now on
        bool aborted = false;  // closed at once: nothing more is sent to it
    };
    struct PendingSend {
        PeerId peer;
        _ENetPacket* packet;
        uint8_t channel;
        bool lastUse;  // the packet's last pending send: free it if no peer took it
    };

    static constexpr int kSocketBufferBytes = 4 << 20;

    EnetServerTransport() = default;
    void Handle(_ENetEvent& event, double now, ServerTransportHandler& handler);
    /// ENet's look at every datagram before it handles it: finds the fragments of packets over
    /// the size limit, which ENet drops without a word, and notes their senders.
    static int Intercept(_ENetHost* host, _ENetEvent* event);
    void Inspect(const uint8_t* data, size_t length);
    void ReportRefused(double now, ServerTransportHandler& handler);
    _ENetPacket* MakePacket(room::Channel channel, std::span<const uint8_t> bytes);

    std::unique_ptr<_ENetHost, HostDeleter> host_;
    // After the host: it sends what it holds before the host closes the socket.
    std::unique_ptr<EnetSocketBatch> batch_;
    uint16_t port_ = 0;
    double pollBudget_ = 0;
    PeerId nextPeer_ = 1;
    std::unordered_map<PeerId, Connection> connections_;  // looked up for every send
    std::vector<PendingSend> pending_;
    std::vector<PeerId> closing_;
    std::vector<std::pair<PeerId, size_t>> oversized_;  // (peer, packet length) seen by Inspect
};

}  // namespace quillet::roomd
