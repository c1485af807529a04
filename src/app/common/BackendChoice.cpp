/*
 * Turns a backend setting into a client bound to a machine. Attach chooses between a server
 * embedded in this process and an HTTP client, while AttachShared connects to a server the caller
 * already runs. Both give BackendBinding::Attach a factory that builds the client on the callback
 * queue it receives, and Bound translates the outcome into a Result.
 */
#include "app/common/BackendChoice.h"

#include <memory>

#include "engine/Machine.h"
#include "server/backend/inprocess/InProcessBackend.h"
#include "services/backend/HttpBackend.h"

namespace quillet {

namespace {

constexpr std::string_view kEmbedded = "embedded";
constexpr std::string_view kEmbeddedMemory = "embedded:memory";
constexpr const char* kStoreFile = "backend.db";

// Leaves both pointers in the result null, so callers can test either ok() or the pointer.
BackendChoice::Result Failure(BackendChoiceError error, std::string message) {
    BackendChoice::Result result;
    result.error = error;
    result.message = std::move(message);
    return result;
}

// Passes `server` on only when binding succeeded. A binding error other than AlreadyBound is
// reported as ServerFailed.
BackendChoice::Result Bound(const BackendBinding::Result& bound,
                            backendd::InProcessServer* server) {
    if (!bound.ok())
        return Failure(bound.error == BackendBindingError::AlreadyBound
                           ? BackendChoiceError::AlreadyBound
                           : BackendChoiceError::ServerFailed,
                       bound.message);
    BackendChoice::Result result;
    result.binding = bound.binding;
    result.embeddedServer = server;
    return result;
}

}  // namespace

bool BackendChoice::IsServerAddress(std::string_view url) {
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
    // Five digits at most keep std::stoi below from overflowing and throwing; "70000" gets past
    // this test and fails on its value.
    if (colon == 0 || port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return std::stoi(std::string(port)) <= 65535;
}

BackendChoice::Result BackendChoice::Attach(Machine& machine, const BackendChoiceConfig& config) {
    // Tested before anything is built, so a machine that is already bound never opens a second
    // embedded store.
    if (machine.services().Get<backend::BackendService>())
        return Failure(BackendChoiceError::AlreadyBound, "the machine has a backend already");
    const DataPaths paths = config.dataPaths.value_or(DataPaths());

    if (config.backend == kEmbedded || config.backend == kEmbeddedMemory) {
        backendd::InProcessServerConfig server;
        server.titleId = config.titleId;
        server.contentDir = config.contentDir;
        server.randomSeed = config.randomSeed;
        // Only "embedded" needs a data folder; "embedded:memory" leaves storeUrl at the config's
        // default.
        if (config.backend == kEmbedded) {
            const DataPathResult file = paths.File(kStoreFile);
            if (!file.ok()) return Failure(BackendChoiceError::NoDataFolder, file.message);
            server.storeUrl = "sqlite:" + file.path.string();
        }
        auto created = backendd::InProcessServer::Create(std::move(server));
        if (auto* error = std::get_if<std::string>(&created))
            return Failure(BackendChoiceError::ServerFailed, "embedded backend: " + *error);
        // Shared because the binding is given the server as well. The result carries only a raw
        // pointer, which does not keep the server alive.
        std::shared_ptr<backendd::InProcessServer> own =
            std::move(std::get<std::unique_ptr<backendd::InProcessServer>>(created));
        // The factory captures locals by reference, so it must not be called after this function
        // returns.
        auto bound = BackendBinding::Attach(
            machine,
            [&own](backend::CallbackQueue& queue) -> std::unique_ptr<backend::BackendService> {
                return own->Connect(queue);
            },
            paths, own);
        return Bound(bound, own.get());
    }
    if (IsServerAddress(config.backend)) {
        backend::HttpBackendConfig http;
        http.baseUrl = config.backend;
        if (http.baseUrl.ends_with('/')) http.baseUrl.pop_back();
        http.titleId = config.titleId;
        http.verifyCertificate = config.verifyCertificate;
        http.caCertFile = config.caCertFile;
        auto bound = BackendBinding::Attach(
            machine,
            [&http](backend::CallbackQueue& queue) -> std::unique_ptr<backend::BackendService> {
                return std::make_unique<backend::HttpBackend>(http, queue);
            },
            paths);
        return Bound(bound, nullptr);
    }
    return Failure(
        BackendChoiceError::BadAddress,
        "backend \"" + config.backend + "\": use embedded, embedded:memory or http(s)://HOST:PORT");
}

BackendChoice::Result BackendChoice::AttachShared(Machine& machine,
                                                  backendd::InProcessServer& server,
                                                  std::optional<DataPaths> dataPaths) {
    auto bound = BackendBinding::Attach(
        machine,
        [&server](backend::CallbackQueue& queue) -> std::unique_ptr<backend::BackendService> {
            return server.Connect(queue);
        },
        std::move(dataPaths));
    // No embeddedServer in the result: the server belongs to the caller, not to this machine.
    return Bound(bound, nullptr);
}

}  // namespace quillet
