#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Machine.h"
#include "server/common/ServerLog.h"
#include "server/room/LoopbackRoomHost.h"
#include "services/room/RoomClient.h"

namespace quillet::test {

/// K machines on one loopback room server, stepped together with a fixed frame time: what K phones
/// in one room do, deterministic and faster than real time. Each machine has its own seed, an
/// in-memory preferences store and a RoomClient as its room service.
class TestWorld {
public:
    struct Options {
        int machines = 2;
        double frameTime = 1.0 / 30.0;
        uint64_t seed = 1;
        roomd::ServerOptions server;
        roomd::LoopbackOptions network;
        /// Runs on each machine once it is built (register components, load scenes...).
        std::function<void(Machine&, int index)> setup;
        LogLevel logLevel = LogLevel::Warning;
        /// Keep every machine's log lines in memory (Log::captured) instead of printing them.
        bool captureLogs = true;
        std::vector<std::filesystem::path> contentRoots;
    };

    explicit TestWorld(Options options);
    ~TestWorld();

    int size() const { return static_cast<int>(machines_.size()); }
    Machine& machine(int i) { return *machines_[static_cast<size_t>(i)]; }
    RoomClient& room(int i) { return *rooms_[static_cast<size_t>(i)]; }
    roomd::LoopbackRoomHost& host() { return *host_; }
    double now() const { return now_; }
    double frameTime() const { return options_.frameTime; }

    /// One frame: the server's tick, then every machine in order.
    void Step(int frames = 1);
    void StepSeconds(double seconds);
    /// Steps until the predicate holds (true) or the simulated time runs out (false).
    bool StepUntil(const std::function<bool()>& done, double maxSeconds);

    /// Cuts machine i off the network for `seconds`, both ways (what is in flight too).
    void Cut(int i, double seconds) { ends_[static_cast<size_t>(i)]->Cut(seconds); }

    /// Connects machine i with this version and nickname (the loopback ignores the address).
    void Connect(int i, const std::string& nickname, const std::string& version = "1");

private:
    Options options_;
    server::ServerLog serverLog_;
    std::unique_ptr<roomd::LoopbackRoomHost> host_;
    std::vector<std::unique_ptr<Machine>> machines_;
    std::vector<RoomClient*> rooms_;
    std::vector<roomd::LoopbackClientTransport*> ends_;  // owned by the room clients
    double now_ = 0.0;
};

}  // namespace quillet::test
