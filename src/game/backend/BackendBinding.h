#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/DataPaths.h"
#include "services/backend/BackendService.h"
#include "services/backend/CallbackQueue.h"

namespace quillet {

class Machine;

namespace backendd {
class InProcessServer;
}

enum class BackendBindingError {
    None,
    AlreadyBound,  ///< the machine has a backend already
    BadAddress,    ///< neither "embedded", "embedded:memory" nor an http(s)://HOST:PORT address
    NoDataFolder,  ///< the embedded store needs the user's data folder
    ServerFailed,  ///< the embedded server could not open its store or content
};

struct BackendBindingConfig {
    /// "embedded": a server inside this process keeping its store ("backend.db") in the data
    /// folder; "embedded:memory": the same, keeping nothing; "http://HOST:PORT" or
    /// "https://HOST:PORT": a quillet-backendd.
    std::string backend = "embedded";
    std::string titleId = "5EED";
    /// The user's data folder (embedded store, news cache); none: the default one.
    std::optional<DataPaths> dataPaths;
    /// Embedded: the seed content folder; empty: the source tree's content/backend.
    std::filesystem::path contentDir;
    /// Embedded: seeds the box draws; none draws from the system.
    std::optional<uint64_t> randomSeed;
    /// HTTPS: the certificate check.
    bool verifyCertificate = true;
    std::string caCertFile;
};

/// Gives a machine its backend: the client (found by the game as the machine's
/// backend::BackendService), the queue its answers wait in, drained in the Deliver step of every
/// frame, and the user's data folder (the machine's DataPaths service) unless it has one. The
/// machine owns the binding: it lives as long as the machine's services.
class BackendBinding {
public:
    struct Result {
        BackendBinding* binding = nullptr;
        BackendBindingError error = BackendBindingError::None;
        std::string message;
        bool ok() const { return error == BackendBindingError::None; }
    };

    static Result Attach(Machine& machine, const BackendBindingConfig& config = {});
    /// Connects the machine to a server several machines share, as phones share one backend.
    /// The server must outlive the machine.
    static Result AttachShared(Machine& machine, backendd::InProcessServer& server,
                               std::optional<DataPaths> dataPaths = {});
    /// The machine's binding, or null.
    static BackendBinding* Of(Machine& machine);

    ~BackendBinding();
    BackendBinding(const BackendBinding&) = delete;
    BackendBinding& operator=(const BackendBinding&) = delete;

    backend::BackendService& service() { return *client_; }
    backend::CallbackQueue& queue() { return *queue_; }
    /// The machine's own embedded server; null over HTTP or on a shared server.
    backendd::InProcessServer* embeddedServer() { return ownServer_.get(); }

private:
    BackendBinding();
    static Result Install(Machine& machine, std::shared_ptr<BackendBinding> binding,
                          std::optional<DataPaths> dataPaths);

    // Declared in the order they may be destroyed in reverse: the client posts to the queue
    // and talks to the server until it is gone.
    std::shared_ptr<backend::CallbackQueue> queue_;
    std::unique_ptr<backendd::InProcessServer> ownServer_;
    std::unique_ptr<backend::BackendService> client_;
};

}  // namespace quillet
