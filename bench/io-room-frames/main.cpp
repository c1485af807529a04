// What the game logic of a full io room costs, counted in instructions so the figure repeats: one
// client machine (its hero played by the autoplay driver, seven bots) on the loopback room server
// with the in-process backend, stepped at 30 Hz into the fight, then --frames frames measured.
//
// Under callgrind (bench/sim-cost runs it so) only the measured frames are instrumented; without
// it the process counts its own user-space instructions with a hardware counter when the kernel
// allows. Run by hand; the figures go to stdout.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <valgrind/callgrind.h>
#include <CLI/CLI.hpp>

#include "app/common/BackendChoice.h"
#include "engine/Machine.h"
#include "game/GameComponents.h"
#include "game/ai/AutoplayDriver.h"
#include "game/character/CharacterState.h"
#include "game/flow/MatchRequest.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/match/TimeController.h"
#include "game/outgame/HeadlessOutgameUi.h"
#include "server/backend/inprocess/InProcessBackend.h"
#include "server/common/ServerLog.h"
#include "server/room/LoopbackRoomHost.h"
#include "services/room/RoomClient.h"

using namespace quillet;

namespace {

constexpr double kFrame = 1.0 / 30.0;

/// This process's user-space instructions, from the CPU's counter; absent where the kernel or a
/// virtual machine does not offer it.
class InstructionCounter {
public:
    InstructionCounter() {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter() {
        if (fd_ >= 0) close(fd_);
    }
    InstructionCounter(const InstructionCounter&) = delete;
    InstructionCounter& operator=(const InstructionCounter&) = delete;

    bool ok() const { return fd_ >= 0; }
    void Start() {
        if (fd_ < 0) return;
        ioctl(fd_, PERF_EVENT_IOC_RESET, 0);
        ioctl(fd_, PERF_EVENT_IOC_ENABLE, 0);
    }
    std::optional<uint64_t> Stop() {
        if (fd_ < 0) return std::nullopt;
        ioctl(fd_, PERF_EVENT_IOC_DISABLE, 0);
        uint64_t n = 0;
        if (read(fd_, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return std::nullopt;
        return n;
    }

private:
    int fd_ = -1;
};

int CountCharacters(Machine& m) {
    int n = 0;
    for (auto* c : m.scenes().FindObjectsOfType<CharacterState>()) n += c->isActiveAndEnabled();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"io-room-frames: instructions per frame of the game logic in a full io room"};
    int frames = 300;
    double fightSeconds = 5;
    uint64_t seed = 1;
    app.add_option("--frames", frames, "frames measured")->check(CLI::PositiveNumber);
    app.add_option("--fight-seconds", fightSeconds, "game seconds into the fight before measuring")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--seed", seed);
    CLI11_PARSE(app, argc, argv);

    // One client on the loopback room server and the in-process backend, as quillet-sim runs it.
    server::ServerLog serverLog(server::LogLevel::Warning);
    roomd::LoopbackRoomHost host(roomd::ServerOptions{}, roomd::LoopbackOptions{}, serverLog);
    backendd::InProcessServerConfig backendConfig;
    backendConfig.randomSeed = seed;
    auto created = backendd::InProcessServer::Create(backendConfig);
    if (auto* e = std::get_if<std::string>(&created)) {
        fmt::print(stderr, "io-room-frames: backend: {}\n", *e);
        return 2;
    }
    auto backend = std::move(std::get<std::unique_ptr<backendd::InProcessServer>>(created));

    MachineConfig config;
    config.seed = seed;
    config.logLevel = LogLevel::Warning;
    config.device.uniqueId = "io-room-frames";
    Machine m(std::move(config));
    RegisterGameComponents(m.content().registry());
    m.services().Own<RoomService>(std::make_shared<RoomClient>(m, host.CreateClient()));
    auto bound = BackendChoice::AttachShared(
        m, *backend, DataPaths(std::filesystem::temp_directory_path() / "quillet-io-room-frames"));
    if (!bound.ok()) {
        fmt::print(stderr, "io-room-frames: backend binding: {}\n", bound.message);
        return 2;
    }
    auto request = std::make_shared<MatchRequest>();
    request->mode = GameplayModeType::F4A_IO;
    request->nickname = "Bench";
    m.services().Own<MatchRequest>(request);
    // A fresh data folder: the lobby's sign-in question is answered as a guest, as quillet-sim
    // does.
    m.services().Own<HeadlessAnswers>(
        std::make_shared<HeadlessAnswers>(HeadlessAnswers{"none", "guest"}));
    AutoplayDriver::Attach(m);
    m.scenes().LoadScene("Outgame");

    double now = 0;
    auto step = [&] {
        now += kFrame;
        host.Step(now);
        if (auto* net = RealtimeNetworkManager::Instance(m); net && net->serverAddress.empty())
            net->serverAddress = "loopback";
        m.Step(kFrame);
    };
    double fightStart = -1;
    while (now < 600) {
        step();
        auto* timer = TimeController::Instance(m);
        if (fightStart < 0 && timer && timer->timerMode == TimerModeType::FIGHTING)
            fightStart = now;
        if (fightStart >= 0 && now - fightStart >= fightSeconds) break;
    }
    if (fightStart < 0) {
        fmt::print(stderr,
                   "io-room-frames: the match did not reach the fight in {:.0f} game seconds\n",
                   now);
        return 1;
    }
    bool underCallgrind = RUNNING_ON_VALGRIND;
    InstructionCounter counter;
    double fixedBefore = m.clock().fixedTime();
    auto wallStart = std::chrono::steady_clock::now();
    if (underCallgrind) CALLGRIND_START_INSTRUMENTATION;
    counter.Start();
    for (int i = 0; i < frames; ++i) step();
    auto instructions = counter.Stop();
    if (underCallgrind) CALLGRIND_STOP_INSTRUMENTATION;
    double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    long fixedSteps = std::lround((m.clock().fixedTime() - fixedBefore) / Clock::kFixedDeltaTime);

    fmt::print("characters {}  frames {}  fixed_steps {}  wall_ms_per_frame {:.3f}\n",
               CountCharacters(m), frames, fixedSteps, 1000 * wall / frames);
    if (underCallgrind)
        fmt::print("counter callgrind (read the totals from its output)\n");
    else if (instructions)
        fmt::print("counter perf  instructions {}  per_frame {:.0f}\n", *instructions,
                   static_cast<double>(*instructions) / frames);
    else
        fmt::print("counter none (no hardware counter here: run bench/sim-cost for callgrind)\n");
    return 0;
}
