#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "server/room/RoomMetrics.h"

namespace httplib {
class Server;
}

namespace quillet::roomd {

/// GET /metrics on a TCP port of its own, served by its own thread from the latest copy the
/// server loop published; a scrape never holds the loop up.
class RoomMetricsEndpoint {
public:
    /// Listens on bind:port (0 takes a free one); nothing, with `error` set, when it cannot.
    static std::unique_ptr<RoomMetricsEndpoint> Open(const std::string& bind, int port,
                                                     std::string& error);
    ~RoomMetricsEndpoint();
    RoomMetricsEndpoint(const RoomMetricsEndpoint&) = delete;
    RoomMetricsEndpoint& operator=(const RoomMetricsEndpoint&) = delete;

    int port() const { return port_; }
    /// Hands over a copy unless a scrape is reading the last one; false then, and the loop
    /// tries again on a later pass instead of waiting.
    bool Publish(const RoomMetrics& metrics);

private:
    RoomMetricsEndpoint();

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> done_{false};  // the serving thread has returned
    std::mutex mutex_;
    RoomMetrics latest_;
};

}  // namespace quillet::roomd
