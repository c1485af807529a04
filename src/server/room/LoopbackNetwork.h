#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "server/room/ServerTransport.h"
#include "services/room/wire/ClientTransport.h"

namespace quillet::roomd {

struct LoopbackOptions {
    double latency = 0;  // one way, seconds
    double jitter = 0;   // extra one-way delay, uniform in [0, jitter)
    double loss = 0;     // share of unreliable packets lost (reliable ones always arrive)
    uint64_t seed = 1;   // the random source of jitter and loss
    /// How long both ends of a link wait for a silent other end before they count it lost
    /// (what the transport's timeout does on a real link).
    double peerTimeout = 5.0;
};

/// The in-process network between a loopback server and its client ends: queues of packets with
/// a delivery time on the simulated clock. Reliable packets keep their order; unreliable ones
/// may be lost and are dropped when older than one already delivered. Deterministic: the same
/// sends at the same times with the same seed deliver the same way.
class LoopbackNetwork {
public:
    enum class Kind { Open, Accept, Data, Close };
    struct Packet {
        Kind kind = Kind::Data;
        PeerId peer = 0;
        room::Channel channel = room::Channel::Reliable;
        uint64_t sequence = 0;
        std::vector<uint8_t> bytes;
    };
    using Queue = std::map<std::pair<double, uint64_t>, Packet>;  // by delivery time, then order

    struct Link {
        bool clientOpen = true;  // the client end has not closed it
        bool serverOpen = true;  // the server has not closed it
        Queue toClient;
        double lastReliableToClient = 0;
        double lastReliableToServer = 0;
        uint64_t lastUnreliableToClient = 0;
        uint64_t lastUnreliableToServer = 0;
        double cutUntil = 0;      // nothing passes either way before this time
        double lostAt = 0;        // when the cut outlasts the timeout and both ends count it lost
        bool serverLost = false;  // the server end has been told
    };

    explicit LoopbackNetwork(LoopbackOptions options);

    double now() const { return now_; }
    void SetNow(double now) { now_ = std::max(now_, now); }

    PeerId OpenLink();
    Link* FindLink(PeerId peer);
    void DropLink(PeerId peer);
    /// Cuts a link until `until`: what is in flight and what is sent meanwhile is lost. A cut
    /// that outlasts the peer timeout loses the link: both ends count it lost that long after
    /// the cut began; a shorter one only delays what the reliable channel carries.
    void Cut(PeerId peer, double until);
    bool IsLost(const Link& link) const { return link.lostAt > 0 && now_ >= link.lostAt; }
    /// Links whose server end has not been told yet that they are lost; marks them told.
    std::vector<PeerId> TakeLostForServer();
    double peerTimeout() const { return options_.peerTimeout; }

    /// Queues a packet from a client end to the server.
    void ToServer(PeerId peer, Kind kind, room::Channel channel, std::span<const uint8_t> bytes);
    /// Queues a packet from the server to a client end.
    void ToClient(PeerId peer, Kind kind, room::Channel channel, std::span<const uint8_t> bytes);

    /// The next packet for the server due by now, or false.
    bool NextForServer(Packet& out);
    /// The next packet for a client end due by now, or false. Stale unreliable packets are skipped.
    bool NextForClient(PeerId peer, Packet& out);

private:
    double Delay(room::Channel channel, bool& lost);
    /// When a packet sent now arrives, or nothing when it is lost; reliable packets keep their
    /// order on one direction of a link (`lastReliable`).
    std::optional<double> Arrival(room::Channel channel, double& lastReliable);
    double Uniform();

    LoopbackOptions options_;
    double now_ = 0;
    uint64_t random_;
    uint64_t nextSequence_ = 1;
    PeerId nextPeer_ = 1;
    std::map<PeerId, Link> links_;
    Queue toServer_;
};

}  // namespace quillet::roomd
