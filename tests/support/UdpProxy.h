#pragma once

#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
#include <vector>

namespace quillet::test {

/// What one direction of a link does to the datagrams that cross it.
struct LinkImpairment {
    double delaySeconds = 0;   // one way
    double jitterSeconds = 0;  // each datagram is late by delay ± up to this, uniformly
    double loss = 0;           // the share of datagrams that never arrive, 0 to 1
    /// These datagrams of the direction (counted from 1) are lost too: a chosen handshake step,
    /// say.
    std::vector<uint64_t> lose;
};

/// Both directions of one client's link.
struct LinkProfile {
    LinkImpairment toServer;
    LinkImpairment toClient;
    /// The same impairment both ways.
    static LinkProfile Symmetric(double delaySeconds, double jitterSeconds, double loss) {
        LinkImpairment one{delaySeconds, jitterSeconds, loss, {}};
        return {one, one};
    }
};

/// A UDP proxy on the loopback between clients and one server port: each client (a source
/// address and port) gets a socket of its own towards the server, and each direction of its link
/// may delay, jitter (and so reorder) and lose datagrams, or be cut off altogether. Runs on a
/// thread of its own until destroyed.
class UdpProxy {
public:
    UdpProxy(uint16_t serverPort, LinkProfile defaultProfile, uint64_t seed = 1);
    ~UdpProxy();
    UdpProxy(const UdpProxy&) = delete;
    UdpProxy& operator=(const UdpProxy&) = delete;

    bool ok() const { return listen_ >= 0; }
    /// The port clients send to, on 127.0.0.1.
    uint16_t port() const { return port_; }

    /// The profile of the client that was the `client`-th (from 0) to send its first datagram,
    /// whether it has come yet or not.
    void SetClientProfile(size_t client, LinkProfile profile);
    /// While cut, nothing passes either way for that client, and what was in flight is lost.
    void SetCut(size_t client, bool cut);
    size_t clients() const;

    struct Counts {
        uint64_t forwarded = 0;
        uint64_t dropped = 0;
    };
    Counts counts() const;

private:
    struct Client {
        sockaddr_in address{};
        int upstream = -1;
        uint64_t sentToServer = 0;
        uint64_t sentToClient = 0;
    };
    struct Datagram {
        double due = 0;
        uint64_t order = 0;
        size_t client = 0;
        bool toServer = true;
        std::vector<uint8_t> bytes;
        bool operator>(const Datagram& other) const {
            return due != other.due ? due > other.due : order > other.order;
        }
    };

    void Run();
    void Receive(int fd, bool fromClient, size_t client);
    void Deliver(double now);
    size_t ClientFor(const sockaddr_in& from);
    LinkProfile ProfileOf(size_t client) const;
    static double Now();

    uint16_t serverPort_;
    int listen_ = -1;
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    LinkProfile defaultProfile_;
    std::map<size_t, LinkProfile> profiles_;
    std::map<size_t, bool> cut_;
    std::vector<Client> clients_;
    std::priority_queue<Datagram, std::vector<Datagram>, std::greater<>> inFlight_;
    uint64_t nextOrder_ = 0;
    std::mt19937_64 random_;
    Counts counts_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace quillet::test
