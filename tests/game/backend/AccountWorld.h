#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedBackend.h"
#include "engine/DeviceInfo.h"
#include "engine/Machine.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/backend/SocialPlatformManager.h"
#include "game/flow/OptionManager.h"
#include "server/backend/AdminCommands.h"
#include "server/backend/inprocess/InProcessBackend.h"
#include "services/social/LocalGamesService.h"

namespace quillet::test {

/// A private temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// What one asynchronous account call ended in.
struct Outcome {
    bool done = false;
    bool ok = false;
    std::string reason;

    ServerNetworkManager::Callback Ok() {
        return [this] { done = ok = true; };
    }
    ServerNetworkManager::Callback Fail() {
        return [this] { done = true; };
    }
    /// Keeps the failure's text ("network", "in_maintenence", ...).
    ServerNetworkManager::FailureCallback Reason() {
        return [this](AccountFailure why) {
            done = true;
            reason = std::string(AccountFailureText(why));
        };
    }
};

struct DeviceOptions {
    std::string deviceId = "device-1";
    Platform platform = Platform::Desktop;
    OptionManager::LoginModeType loginMode = OptionManager::LoginModeType::GUEST;
    /// Put a ScriptedBackend between the account and the server.
    bool scripted = false;
    /// The user's data folder; empty: a folder of the world named after the device.
    std::filesystem::path dataFolder;

    DeviceOptions& On(Platform p) {
        platform = p;
        return *this;
    }
    DeviceOptions& Mode(OptionManager::LoginModeType mode) {
        loginMode = mode;
        return *this;
    }
    DeviceOptions& Scripted() {
        scripted = true;
        return *this;
    }
    DeviceOptions& DataIn(std::filesystem::path folder) {
        dataFolder = std::move(folder);
        return *this;
    }
};

/// A phone signing in with this device id.
inline DeviceOptions Phone(std::string deviceId) {
    DeviceOptions options;
    options.deviceId = std::move(deviceId);
    return options;
}

/// One phone: a machine with the managers the account needs, its backend client on the world's
/// server, its data folder and a local games service in it.
struct Device {
    std::unique_ptr<ScriptedBackend> scripted;  // outlives the machine that points at it
    std::unique_ptr<Machine> machine;
    ServerNetworkManager* account = nullptr;
    OptionManager* options = nullptr;
    SocialPlatformManager* social = nullptr;
    social::LocalGamesService* games = nullptr;
    std::filesystem::path dataFolder;

    /// Steps frames of 1/30 s until the predicate holds; false when it never did.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 300);
    bool Settle(const Outcome& outcome, int maxFrames = 300) {
        return StepUntil([&] { return outcome.done; }, maxFrames);
    }
    /// Starts a call with an outcome and steps until it ends; whether it succeeded.
    bool Do(const std::function<void(Outcome&)>& call, int maxFrames = 300);
    /// Refreshes the inventory.
    bool Refresh();
    /// Runs the whole sign-in; the reason when it failed, empty on success.
    std::string SignIn();
    bool Logged(std::string_view text) const { return machine->log().Contains(text); }
};

/// Devices on one in-process backend server with the game's seed content (or another folder),
/// a clock the test moves and the operator's commands.
class AccountWorld {
public:
    struct Options {
        std::filesystem::path contentDir;  ///< empty: the source tree's content/backend
        uint64_t seed = 7;
    };
    AccountWorld() : AccountWorld(Options{}) {}
    explicit AccountWorld(Options options);

    std::unique_ptr<Device> NewDevice(DeviceOptions options);
    backendd::InProcessServer& server() { return *server_; }
    backendd::AdminCommands& admin() { return *admin_; }
    const std::filesystem::path& folder() const { return folder_.path(); }
    /// Moves the server's clock on.
    void AdvanceClock(std::chrono::hours by) { now_ += by.count() * 3600 * 1000; }

private:
    TempFolder folder_;
    backendd::UnixMillis now_;
    std::unique_ptr<backendd::InProcessServer> server_;
    std::unique_ptr<backendd::AdminCommands> admin_;
};

}  // namespace quillet::test
