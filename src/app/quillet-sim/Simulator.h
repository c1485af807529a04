#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MachineObserver.h"
#include "engine/Log.h"
#include "game/match/MatchTypes.h"
#include "server/common/ServerLog.h"
#include "services/ads/HouseAdvertNetwork.h"

namespace quillet {

class Machine;
namespace roomd {
class LoopbackRoomHost;
class LoopbackClientTransport;
}  // namespace roomd
namespace backendd {
class InProcessServer;
}

/// A cut of one client's link: at `at` seconds into its fight, nothing passes either way for
/// `seconds` (loopback only).
struct SimDrop {
    int client = 1;
    double at = 0;
    double seconds = 0;
};

struct SimulatorOptions {
    int clients = 1;
    GameplayModeType mode = GameplayModeType::F4A_DEATHMATCH;
    uint64_t seed = 1;
    /// Fight length in seconds; the room-closing margin shrinks with it (to at most half).
    std::optional<int> fightSeconds;
    int matches = 1;
    /// "HOST:PORT" of a real quillet-roomd (real time), or several comma-separated: the doors
    /// of one region's fleet, the clients taking them in turn; empty: the loopback server, in
    /// lockstep.
    std::string room;
    double timeoutSeconds = 600;
    double frameTime = 1.0 / 30.0;
    LogLevel logLevel = LogLevel::Warning;
    /// How often a match each hero takes the io death menu's revive (the advert's outcome is
    /// "finished"); at a later death it quits the match from the menu.
    int ioRevives = 1;
    /// Fight seconds at which each hero dies for certain (lethal damage), ascending.
    std::vector<double> ioDeaths;
    /// How the house advert network answers the clients' adverts.
    ads::HouseAdvertMode adverts = ads::HouseAdvertMode::Finished;
    std::vector<SimDrop> drops;
    /// Where the machines keep finished navigation meshes between runs; empty: in memory only
    /// (shared by the run's machines either way).
    std::filesystem::path navMeshCacheFolder;
};

/// Headless rooms of clients in one process: each client a full machine (managers, lobby, match
/// shell, map) with its own device, in-memory preferences and an account on one in-process
/// backend, its hero played by the autoplay driver.
class Simulator {
public:
    explicit Simulator(SimulatorOptions options);
    ~Simulator();

    /// Runs until every client has played its matches and is back in the lobby, or the time runs
    /// out. True when every client returned after every match.
    bool Run();
    nlohmann::json Summary() const;
    const std::string& error() const { return error_; }

private:
    bool Setup();
    void StepAll();
    void ApplyFightLength(Machine& m);
    void ApplyDrops();

    SimulatorOptions options_;
    server::ServerLog serverLog_;
    std::unique_ptr<roomd::LoopbackRoomHost> host_;
    std::unique_ptr<backendd::InProcessServer> backend_;
    std::vector<std::unique_ptr<Machine>> machines_;
    std::vector<std::unique_ptr<MachineObserver>> observers_;
    /// Each machine's loopback end (owned by its room client); empty on a real server.
    std::vector<roomd::LoopbackClientTransport*> ends_;
    std::vector<bool> dropsDone_;
    std::vector<std::string> doors_;  // of a real fleet; empty on the loopback server
    double now_ = 0;
    uint64_t frames_ = 0;
    double wallSeconds_ = 0;
    std::string error_;
};

}  // namespace quillet
