#include "game/backend/BackendBinding.h"

#include "engine/Machine.h"
#include "server/backend/inprocess/InProcessBackend.h"
#include "services/backend/HttpBackend.h"

namespace quillet {

namespace {

constexpr std::string_view kEmbedded = "embedded";
constexpr std::string_view kEmbeddedMemory = "embedded:memory";
constexpr const char* kStoreFile = "backend.db";

BackendBinding::Result Failure(BackendBindingError error, std::string message) {
    return {nullptr, error, std::move(message)};
}

// "http(s)://HOST:PORT" with nothing after it but an optional "/".
bool IsServerAddress(std::string_view url) {
    size_t start = 0;
    if (url.starts_with("http://"))
        start = 7;
    else if (url.starts_with("https://"))
        start = 8;
    else
        return false;
    std::string_view hostPort = url.substr(start);
    if (hostPort.ends_with('/')) hostPort.remove_suffix(1);
    if (hostPort.empty() || hostPort.find_first_of("/?#@ ") != std::string_view::npos) return false;
    const size_t colon = hostPort.rfind(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view port = hostPort.substr(colon + 1);
    if (colon == 0 || port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return std::stoi(std::string(port)) <= 65535;
}

}  // namespace

BackendBinding::BackendBinding() : queue_(std::make_shared<backend::CallbackQueue>()) {}

BackendBinding::~BackendBinding() = default;

BackendBinding* BackendBinding::Of(Machine& machine) {
    return machine.services().Get<BackendBinding>();
}

BackendBinding::Result BackendBinding::Attach(Machine& machine,
                                              const BackendBindingConfig& config) {
    if (machine.services().Get<backend::BackendService>())
        return Failure(BackendBindingError::AlreadyBound, "the machine has a backend already");
    std::shared_ptr<BackendBinding> binding(new BackendBinding());
    const DataPaths paths = config.dataPaths.value_or(DataPaths());

    if (config.backend == kEmbedded || config.backend == kEmbeddedMemory) {
        backendd::InProcessServerConfig server;
        server.titleId = config.titleId;
        server.contentDir = config.contentDir;
        server.randomSeed = config.randomSeed;
        if (config.backend == kEmbedded) {
            const DataPathResult file = paths.File(kStoreFile);
            if (!file.ok()) return Failure(BackendBindingError::NoDataFolder, file.message);
            server.storeUrl = "sqlite:" + file.path.string();
        }
        auto created = backendd::InProcessServer::Create(std::move(server));
        if (auto* error = std::get_if<std::string>(&created))
            return Failure(BackendBindingError::ServerFailed, "embedded backend: " + *error);
        binding->ownServer_ =
            std::move(std::get<std::unique_ptr<backendd::InProcessServer>>(created));
        binding->client_ = binding->ownServer_->Connect(*binding->queue_);
    } else if (IsServerAddress(config.backend)) {
        backend::HttpBackendConfig http;
        http.baseUrl = config.backend;
        if (http.baseUrl.ends_with('/')) http.baseUrl.pop_back();
        http.titleId = config.titleId;
        http.verifyCertificate = config.verifyCertificate;
        http.caCertFile = config.caCertFile;
        binding->client_ = std::make_unique<backend::HttpBackend>(http, *binding->queue_);
    } else {
        return Failure(BackendBindingError::BadAddress,
                       "backend \"" + config.backend +
                           "\": use embedded, embedded:memory or http(s)://HOST:PORT");
    }
    return Install(machine, std::move(binding), paths);
}

BackendBinding::Result BackendBinding::AttachShared(Machine& machine,
                                                    backendd::InProcessServer& server,
                                                    std::optional<DataPaths> dataPaths) {
    if (machine.services().Get<backend::BackendService>())
        return Failure(BackendBindingError::AlreadyBound, "the machine has a backend already");
    std::shared_ptr<BackendBinding> binding(new BackendBinding());
    binding->client_ = server.Connect(*binding->queue_);
    return Install(machine, std::move(binding), std::move(dataPaths));
}

BackendBinding::Result BackendBinding::Install(Machine& machine,
                                               std::shared_ptr<BackendBinding> binding,
                                               std::optional<DataPaths> dataPaths) {
    ServiceRegistry& services = machine.services();
    BackendBinding* raw = binding.get();
    services.Set<backend::BackendService>(raw->client_.get());
    if (dataPaths && !services.Get<DataPaths>())
        services.Own<DataPaths>(std::make_shared<DataPaths>(std::move(*dataPaths)));
    // The hook holds the queue weakly: a binding removed before the machine leaves it idle.
    std::weak_ptr<backend::CallbackQueue> queue = raw->queue_;
    machine.AddHook(FrameHook::Deliver, [queue] {
        if (auto q = queue.lock()) q->Drain();
    });
    services.Own<BackendBinding>(std::move(binding));
    return {raw, BackendBindingError::None, {}};
}

}  // namespace quillet
