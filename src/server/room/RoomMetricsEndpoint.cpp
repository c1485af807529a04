/*
 * Serves the metrics over HTTP from a thread of its own. Publish() stores a copy under mutex_; the
 * handler takes its own copy under the same lock and formats it after letting go, so the lock is
 * held for a copy and not for the text. Open() binds before it starts the thread, so a port that
 * cannot be had is reported to the caller at once.
 */
#include "server/room/RoomMetricsEndpoint.h"

#include <httplib.h>

namespace quillet::roomd {

RoomMetricsEndpoint::RoomMetricsEndpoint() : server_(std::make_unique<httplib::Server>()) {}

std::unique_ptr<RoomMetricsEndpoint> RoomMetricsEndpoint::Open(const std::string& bind, int port,
                                                               std::string& error) {
    std::unique_ptr<RoomMetricsEndpoint> endpoint(new RoomMetricsEndpoint());
    httplib::Server& server = *endpoint->server_;
    // Scrapes are rare and small: two threads answer them.
    server.new_task_queue = [] { return new httplib::ThreadPool(2); };
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    // The raw pointer stays good because the destructor joins the thread before any member goes.
    RoomMetricsEndpoint* self = endpoint.get();
    server.Get("/metrics", [self](const httplib::Request&, httplib::Response& res) {
        RoomMetrics copy;
        {
            std::lock_guard lock(self->mutex_);
            copy = self->latest_;
        }
        res.set_content(copy.Text(), "text/plain; version=0.0.4");
    });
    endpoint->port_ =
        port == 0 ? server.bind_to_any_port(bind) : (server.bind_to_port(bind, port) ? port : -1);
    if (endpoint->port_ <= 0) {
        error = "cannot listen for metrics on " + bind + ":" + std::to_string(port);
        return nullptr;
    }
    endpoint->thread_ = std::thread([self] {
        self->server_->listen_after_bind();
        // Tells the destructor not to wait for a listen that has already ended.
        self->done_ = true;
    });
    return endpoint;
}

RoomMetricsEndpoint::~RoomMetricsEndpoint() {
    if (thread_.joinable()) {
        // A stop before the thread began listening would be lost: wait until it listens.
        while (!done_ && !server_->is_running()) std::this_thread::yield();
        server_->stop();
        thread_.join();
    }
}

bool RoomMetricsEndpoint::Publish(const RoomMetrics& metrics) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    latest_ = metrics;
    return true;
}

}  // namespace quillet::roomd
