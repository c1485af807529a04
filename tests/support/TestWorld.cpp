/*
 * Builds several machines around one loopback room server and advances them on a shared simulated
 * clock. Each step moves the clock by one frame, runs the server at that time and then steps the
 * machines in index order; the timed helpers are all built on that step.
 */
#include "support/TestWorld.h"

namespace quillet::test {

TestWorld::TestWorld(Options options)
    : options_(std::move(options)), serverLog_(server::LogLevel::Warning) {
    host_ =
        std::make_unique<roomd::LoopbackRoomHost>(options_.server, options_.network, serverLog_);
    for (int i = 0; i < options_.machines; ++i) {
        MachineConfig config;
        // Gives each machine its own seed: world seed 1 yields 1001, 1002 and so on.
        config.seed = options_.seed * 1000 + static_cast<uint64_t>(i) + 1;
        config.contentRoots = options_.contentRoots;
        config.logLevel = options_.logLevel;
        config.device.uniqueId = "test-device-" + std::to_string(i);
        auto m = std::make_unique<Machine>(std::move(config));
        if (options_.captureLogs) {
            m->log().setSink({});
            m->log().setCapture(true);
        }
        auto end = host_->transport().CreateClient();
        // The raw pointer is taken before ownership moves into the room client; Cut needs it
        // later.
        ends_.push_back(end.get());
        auto client = std::make_shared<RoomClient>(*m, std::move(end));
        client->strictPropertyTypes = true;
        rooms_.push_back(client.get());
        m->services().Own<RoomService>(client);
        machines_.push_back(std::move(m));
    }
    // Setup runs in a second loop, when every machine and its room client already exist.
    for (int i = 0; i < size(); ++i)
        if (options_.setup) options_.setup(machine(i), i);
}

TestWorld::~TestWorld() {
    // Machines first: their objects may still talk to their room clients while they go.
    machines_.clear();
}

void TestWorld::Step(int frames) {
    for (int f = 0; f < frames; ++f) {
        now_ += options_.frameTime;
        host_->Step(now_);
        for (auto& m : machines_) m->Step(options_.frameTime);
    }
}

void TestWorld::StepSeconds(double seconds) {
    // Adding a half rounds to the nearest frame; a quotient just under 30 would otherwise be cut
    // to 29.
    int frames = static_cast<int>(seconds / options_.frameTime + 0.5);
    Step(frames);
}

bool TestWorld::StepUntil(const std::function<bool()>& done, double maxSeconds) {
    double end = now_ + maxSeconds;
    // The predicate is tested before the clock, so it can hold without any step and is tested once
    // more after the last one.
    while (!done()) {
        if (now_ >= end) return false;
        Step();
    }
    return true;
}

void TestWorld::Connect(int i, const std::string& nickname, const std::string& version) {
    RoomClient& r = room(i);
    r.setNickname(nickname);
    RoomConnectSettings s;
    s.address = "loopback";
    s.gameVersion = version;
    r.Connect(s);
}

}  // namespace quillet::test
