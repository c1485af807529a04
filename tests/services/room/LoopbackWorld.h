#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/common/ServerLog.h"
#include "server/room/LoopbackRoomHost.h"
#include "services/room/RoomConnection.h"

namespace quillet::room {

/// Several RoomConnections on one loopback room server, stepped together with a fixed frame time.
/// After every step each connection's events (unless paused) are collected in its log.
class LoopbackWorld {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    explicit LoopbackWorld(roomd::ServerOptions options = {}, roomd::LoopbackOptions network = {});

    /// A new connection that is not connected yet.
    RoomConnection& Add();
    /// A new connection, stepped until connected.
    RoomConnection& Connect(const std::string& nickname, const std::string& version = "1");
    /// Creates a room and steps until this connection is in it.
    void Create(RoomConnection& c, CreateRoomOptions options);
    /// Joins a random room; true when joined, false when it failed (the failure is in the log).
    bool JoinRandom(RoomConnection& c, JoinRandomOptions options);

    void Step(int frames = 1);
    /// Steps until `done()` holds, at most `maxFrames` frames; returns whether it held.
    template <typename Done>
    bool StepUntil(Done done, int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    /// The events collected for `c` since the last Take.
    std::vector<RoomEvent> Take(const RoomConnection& c);
    std::vector<RoomEvent>& log(const RoomConnection& c);
    template <typename E>
    std::vector<E> Of(const RoomConnection& c) {
        std::vector<E> out;
        for (const auto& event : log(c)) {
            if (auto* e = std::get_if<E>(&event)) out.push_back(*e);
        }
        return out;
    }

    double now() const { return now_; }
    roomd::LoopbackRoomHost& host() { return host_; }
    /// Cuts `c` off the network for `seconds` (both ways, what is in flight too).
    void Cut(const RoomConnection& c, double seconds) { EntryOf(c).transport->Cut(seconds); }

private:
    struct Entry {
        std::unique_ptr<RoomConnection> connection;
        std::vector<RoomEvent> events;
        roomd::LoopbackClientTransport* transport = nullptr;  // owned by the connection
    };
    Entry& EntryOf(const RoomConnection& c);

    server::ServerLog log_{server::LogLevel::Error};
    roomd::LoopbackRoomHost host_;
    std::vector<Entry> entries_;
    double now_ = 0;
};

/// The names of a list of events, for readable failure messages.
std::string Names(const std::vector<RoomEvent>& events);

}  // namespace quillet::room
