/*
 * Runs an in-process backend with a clock the test controls and sets up devices that sign in to
 * it. AccountWorld creates the server and the admin commands over one store and one time;
 * NewDevice then builds a machine, binds it to that server and adds the account managers. Account
 * calls are asynchronous, so the Device helpers start one and step the machine until its Outcome
 * is done.
 */
#include "AccountWorld.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/common/BackendChoice.h"
#include "engine/DataPaths.h"

namespace quillet::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the real
    // path can be read only afterwards.
    std::string pattern = (fs::temp_directory_path() / "quillet-account-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    fs::remove_all(path_, ec);
}

AccountWorld::AccountWorld(Options options)
    // A Wednesday noon, so a season ends within the week.
    : now_(backendd::ParseIso8601("2025-01-08T12:00:00Z").value()) {
    backendd::InProcessServerConfig config;
    config.contentDir = options.contentDir;
    config.randomSeed = options.seed;
    // The clock reads now_ through this on each call, so AdvanceClock takes effect at once, and
    // the world must stay at one address while the server lives.
    config.clock = [this] { return now_; };
    auto created = backendd::InProcessServer::Create(std::move(config));
    if (auto* error = std::get_if<std::string>(&created)) throw std::runtime_error(*error);
    server_ = std::move(std::get<std::unique_ptr<backendd::InProcessServer>>(created));
    admin_ =
        std::make_unique<backendd::AdminCommands>(server_->core().store(), [this] { return now_; });
}

std::unique_ptr<Device> AccountWorld::NewDevice(DeviceOptions options) {
    auto device = std::make_unique<Device>();
    MachineConfig config;
    config.device.uniqueId = options.deviceId;
    config.device.platform = options.platform;
    config.logLevel = LogLevel::Info;
    device->machine = std::make_unique<Machine>(std::move(config));
    Machine& m = *device->machine;
    m.log().setCapture(true);
    m.log().setSink({});

    // Without a folder given, two devices with the same id share one, as both "device-1" devices
    // would use folder()/device-1.
    device->dataFolder =
        options.dataFolder.empty() ? folder() / options.deviceId : options.dataFolder;
    auto bound = BackendChoice::AttachShared(m, *server_, DataPaths(device->dataFolder));
    if (!bound.ok()) throw std::runtime_error(bound.message);
    if (options.scripted) {
        device->scripted =
            std::make_unique<ScriptedBackend>(bound.binding->service(), bound.binding->queue());
        // The wrapper takes the bound service's place before the managers are added below. It is
        // registered as a raw pointer, so the device keeps ownership.
        m.services().Set<backend::BackendService>(device->scripted.get());
    }
    auto games = std::make_shared<social::LocalGamesService>(DataPaths(device->dataFolder));
    device->games = games.get();
    m.services().Own<social::GamesService>(games);

    GameObject& managers = m.CreateObject("Managers");
    device->options = &managers.AddComponent<OptionManager>();
    device->options->SetLoginMode(options.loginMode);
    device->account = &managers.AddComponent<ServerNetworkManager>();
    device->social = &managers.AddComponent<SocialPlatformManager>();
    device->account->SetAuthKey(options.deviceId);
    return device;
}

bool Device::StepUntil(const std::function<bool()>& done, int maxFrames) {
    // The predicate is tested before each frame and once after the last. The default 300 frames
    // are 10 seconds of machine time.
    for (int i = 0; i < maxFrames && !done(); ++i) machine->Step(1.0 / 30.0);
    return done();
}

bool Device::Do(const std::function<void(Outcome&)>& call, int maxFrames) {
    Outcome outcome;
    call(outcome);
    // False covers both a call that failed and one that did not finish within maxFrames.
    return Settle(outcome, maxFrames) && outcome.ok;
}

bool Device::Refresh() {
    return Do([&](Outcome& o) { account->GetInventory(o.Ok(), o.Fail()); });
}

std::string Device::SignIn() {
    Outcome outcome;
    account->Login(outcome.Ok(), outcome.Reason());
    // A timeout gets its own text, so it can be told from a refusal with a reason.
    if (!Settle(outcome)) return "no answer";
    return outcome.ok ? "" : outcome.reason;
}

}  // namespace quillet::test
