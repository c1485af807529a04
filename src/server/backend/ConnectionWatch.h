#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "server/common/ServerLog.h"

namespace quillet::backendd {

struct ConnectionLimits {
    int port = 0;  ///< the server's own port: its accepted connections are the ones watched
    /// Time a connection has for the head and body of its next request, counted from its
    /// opening or from its last answer; 0: no deadline.
    std::chrono::milliseconds requestDeadline{10000};
    /// Open connections one client address may hold; 0: any number.
    int perAddress = 32;
    /// Addresses that hold any number (trusted proxies), in the form inet_ntop writes.
    std::set<std::string> unlimited;
    /// How often the connections are looked at.
    std::chrono::milliseconds period{100};
};

/// Watches the HTTP server's accepted connections at the socket level, since the HTTP library
/// gives no hold on them: it finds them among the process's sockets (those whose own port is
/// the server's and that have a peer), shuts down one that has not delivered its request in
/// time or that passes its address's share, and at a stop shuts down every connection that is
/// not being answered, so a stop waits only for answers in progress. A shut-down connection
/// wakes its worker at once: the worker's read ends and it closes the socket.
class ConnectionWatch {
public:
    ConnectionWatch(ConnectionLimits limits, server::ServerLog& log);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    /// The request of this peer has been read: it is being answered, no deadline runs.
    void Busy(const std::string& address, int port);
    /// Its answer is written: the deadline of its next request starts now.
    void Answered(const std::string& address, int port);
    /// From now on every connection not being answered is shut down.
    void Closing();

    /// Connections refused for their address's share, and shut down past their deadline.
    uint64_t refusedForAddress() const { return refusedForAddress_; }
    uint64_t timedOut() const { return timedOut_; }

private:
    using Peer = std::pair<std::string, int>;
    struct Connection {
        int fd = -1;
        std::chrono::steady_clock::time_point since;
        bool busy = false;
        bool seen = false;     // found in the latest look
        bool refused = false;  // shut down for its address's share
    };

    void Run();
    void Look();

    ConnectionLimits limits_;
    server::ServerLog& log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<Peer, Connection> connections_;
    bool stopping_ = false;
    std::atomic<bool> closing_{false};
    std::atomic<uint64_t> refusedForAddress_{0};
    std::atomic<uint64_t> timedOut_{0};
    std::thread thread_;
};

}  // namespace quillet::backendd
