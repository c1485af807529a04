/*
 * Runs a set of headless client machines in one process and steps them frame by frame until each
 * has played its matches and settled in the lobby, or the wall-clock limit passes. Run calls
 * Setup, which builds the room host or door list, the shared backend, and a Machine with its
 * MachineObserver for each client, then repeats StepAll. Machines, observers and loopback ends
 * share one index, client k sitting at k - 1. What the observers see decides when links are cut,
 * when the next client may seek a match and when the run ends.
 */
#include "Simulator.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "app/buildinfo/BuildNumber.h"
#include "app/common/BackendChoice.h"
#include "engine/Machine.h"
#include "game/GameComponents.h"
#include "game/ai/AutoplayDriver.h"
#include "game/backend/BackendBinding.h"
#include "game/flow/BuildIdentity.h"
#include "game/flow/MatchRequest.h"
#include "game/flow/QuitRequest.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/flow/RegionDoors.h"
#include "game/match/TimeController.h"
#include "game/outgame/HeadlessOutgameUi.h"
#include "game/presentation/HouseAdverts.h"
#include "server/backend/inprocess/InProcessBackend.h"
#include "server/room/LoopbackRoomHost.h"
#include "services/room/EnetClientTransport.h"
#include "services/room/RoomClient.h"
#include "services/social/LocalGamesService.h"

namespace quillet {

Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)), serverLog_(server::LogLevel::Warning) {}

// Observers hold references to their machines, so they go first; the machines go before the
// backend and room host they were connected to. Clearing here keeps that order even if the members
// are rearranged.
Simulator::~Simulator() {
    observers_.clear();
    machines_.clear();
}

bool Simulator::Setup() {
    if (options_.room.empty()) {
        host_ = std::make_unique<roomd::LoopbackRoomHost>(roomd::ServerOptions{},
                                                          roomd::LoopbackOptions{}, serverLog_);
    } else {
        doors_ = RegionDoors::Split(options_.room);
        if (doors_.empty()) {
            error_ = "--room names no server";
            return false;
        }
    }
    // The backend takes the run's seed. Create returns either an error text or the server, so the
    // text is tested for before the server is moved out.
    backendd::InProcessServerConfig backendConfig;
    backendConfig.randomSeed = options_.seed;
    auto created = backendd::InProcessServer::Create(backendConfig);
    if (auto* e = std::get_if<std::string>(&created)) {
        error_ = "backend: " + *e;
        return false;
    }
    backend_ = std::move(std::get<std::unique_ptr<backendd::InProcessServer>>(created));

    auto navMeshCache = std::make_shared<NavMeshBakeCache>(options_.navMeshCacheFolder);
    for (int k = 1; k <= options_.clients; ++k) {
        MachineConfig config;
        config.navMeshCache = navMeshCache;
        // Gives each machine its own repeatable seed: run seed 2 and client 3 give 2003.
        config.seed = options_.seed * 1000 + static_cast<uint64_t>(k);
        config.logLevel = options_.logLevel;
        config.logName = "sim" + std::to_string(k);
        config.device.uniqueId = fmt::format("sim-device-{}-{}", options_.seed, k);
        auto m = std::make_unique<Machine>(std::move(config));
        RegisterGameComponents(m->content().registry());
        std::unique_ptr<room::ClientTransport> transport;
        if (host_) {
            auto end = host_->transport().CreateClient();
            // The raw pointer is taken before ownership moves into the room client, because
            // ApplyDrops needs it later to cut the link. It must not be used once the machine is
            // gone.
            ends_.push_back(end.get());
            transport = std::move(end);
        } else {
            transport = std::make_unique<room::EnetClientTransport>();
        }
        m->services().Own<RoomService>(std::make_shared<RoomClient>(*m, std::move(transport)));
        auto bound = BackendChoice::AttachShared(
            *m, *backend_,
            DataPaths(std::filesystem::temp_directory_path() / fmt::format("quillet-sim-{}", k)));
        if (!bound.ok()) {
            error_ = "backend binding: " + bound.message;
            return false;
        }
        m->services().Own<social::GamesService>(std::make_shared<social::LocalGamesService>(
            DataPaths(std::filesystem::temp_directory_path() / fmt::format("quillet-sim-{}", k))));
        HouseAdverts::Install(*m, options_.adverts);
        // Nobody presses the lobby's alerts here: each is logged and answered as configured.
        m->services().Own<HeadlessAnswers>(std::make_shared<HeadlessAnswers>());
        m->services().Own<BuildIdentity>(
            std::make_shared<BuildIdentity>(BuildIdentity{BuildNumber()}));
        m->services().Own<QuitRequest>(std::make_shared<QuitRequest>());
        auto request = std::make_shared<MatchRequest>();
        request->mode = options_.mode;
        request->matchesLeft = options_.matches;
        request->nickname = "Sim" + std::to_string(k);
        // Client 1 starts free; the others wait until StepAll clears their hold.
        request->hold = k > 1;  // one after another into matchmaking
        m->services().Own<MatchRequest>(request);
        // The hero is played through the same input the joysticks feed.
        AutoplayDriver& driver = AutoplayDriver::Attach(*m);
        driver.ioRevives = options_.ioRevives;
        driver.scriptedDeaths = options_.ioDeaths;
        m->scenes().LoadScene("Outgame");
        observers_.push_back(std::make_unique<MachineObserver>(*m));
        machines_.push_back(std::move(m));
    }
    // One flag for each drop, not for each client, so a client can be cut several times in a run.
    dropsDone_.assign(options_.drops.size(), false);
    if (!options_.drops.empty() && !host_) {
        error_ = "--drop needs the in-process room server";
        return false;
    }
    // ApplyDrops indexes by client - 1 without a check of its own, so a client outside the run has
    // to fail here, before the first step.
    for (const SimDrop& d : options_.drops) {
        if (d.client < 1 || d.client > options_.clients) {
            error_ = fmt::format("--drop names client {}, which is not in the run", d.client);
            return false;
        }
    }
    return true;
}

// Fires each drop once, on the first frame where its client's fight clock has reached the drop's
// time. With at = 20, frames at 19.97 s are passed over and the first one at 20 s or later cuts
// the link.
void Simulator::ApplyDrops() {
    for (size_t i = 0; i < options_.drops.size(); ++i) {
        const SimDrop& d = options_.drops[i];
        const size_t k = static_cast<size_t>(d.client - 1);
        if (dropsDone_[i] || observers_[k]->fightSeconds() < d.at) continue;
        dropsDone_[i] = true;
        ends_[k]->Cut(d.seconds);
        observers_[k]->Dropped();
    }
}

// Called after every machine step, because the TimeController may not exist yet and a later match
// may bring fresh values. Repeating it is harmless: the margin only ever shrinks to the same
// bound. The half is a whole number, so a 45 s fight allows a margin of at most 22.
void Simulator::ApplyFightLength(Machine& m) {
    if (!options_.fightSeconds) return;
    if (auto* t = TimeController::Instance(m)) {
        t->rumbleFightTime = t->ioFightTime = *options_.fightSeconds;
        t->roomClosingMargin = std::min(t->roomClosingMargin, *options_.fightSeconds / 2);
    }
}

// The order within a frame matters: the clock moves first, the host steps to that time, then each
// machine steps and is observed. Drops and holds come last, so they judge all clients by the same
// finished frame.
void Simulator::StepAll() {
    now_ += options_.frameTime;
    if (host_) host_->Step(now_);
    for (size_t i = 0; i < machines_.size(); ++i) {
        Machine& m = *machines_[i];
        // The manager may be absent, and an address already set is kept. With two doors, clients
        // 1, 2 and 3 get the first, second and first.
        auto* net = RealtimeNetworkManager::Instance(m);
        // The clients take a fleet's doors in turn, as a region's players spread over them.
        if (net && net->serverAddress.empty())
            net->serverAddress = doors_.empty() ? "loopback" : doors_[i % doors_.size()];
        m.Step(options_.frameTime);
        ApplyFightLength(m);
        observers_[i]->Observe();
    }
    ApplyDrops();
    // Client k goes matchmaking once client k-1 is in a room (or has played).
    for (size_t i = 1; i < machines_.size(); ++i) {
        // The finished-match test covers a predecessor that has already left its room. A hold is
        // never set again, so it delays only a client's first matchmaking.
        auto* request = machines_[i]->services().Get<MatchRequest>();
        if (request && request->hold &&
            (observers_[i - 1]->inRoom() || observers_[i - 1]->matchesFinished() > 0))
            request->hold = false;
    }
    ++frames_;
}

bool Simulator::Run() {
    // Taken before Setup, so building the machines counts towards the timeout. On a real server it
    // also means the simulated clock starts behind: after a 2 s Setup, the first frames run
    // without sleeping until they catch up.
    auto wallStart = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    };
    if (!Setup()) return false;
    // A real room server runs on wall time, so frames are paced to it; the loopback host is
    // stepped by this loop and can run as fast as the processor allows.
    bool realTime = !host_;
    // Counting matches is not enough: a client must also be settled, or the run could stop before
    // the lobby's report is answered.
    auto done = [&] {
        for (auto& o : observers_) {
            if (o->matchesFinished() < options_.matches) return false;
            if (!o->settled()) return false;
        }
        return true;
    };
    bool ok = false;
    while (elapsed() < options_.timeoutSeconds) {
        StepAll();
        if (done()) {
            ok = true;
            break;
        }
        if (realTime)
            std::this_thread::sleep_until(wallStart + std::chrono::duration<double>(now_));
    }
    wallSeconds_ = elapsed();
    if (!ok)
        error_ = fmt::format("not every client returned to the lobby within {} s",
                             options_.timeoutSeconds);
    return ok;
}

// Also usable after a failed Run. If Setup stopped early, only the machines built by then are
// listed, and the error key appears only when there is an error text.
nlohmann::json Simulator::Summary() const {
    nlohmann::json machines = nlohmann::json::array();
    for (auto& o : observers_) machines.push_back(o->Summary());
    nlohmann::json j = {{"mode", std::string(GameplayModeName(options_.mode))},
                        {"seed", options_.seed},
                        {"clients", options_.clients},
                        {"matches", options_.matches},
                        {"frames", frames_},
                        {"sim_seconds", now_},
                        {"wall_seconds", wallSeconds_},
                        {"machines", machines}};
    if (!error_.empty()) j["error"] = error_;
    return j;
}

}  // namespace quillet
