#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "server/backend/BackendCore.h"
#include "server/common/ServerLog.h"
#include "services/backend/wire/BackendClient.h"

namespace quillet::backendd {

/// A backend client whose requests go straight into a BackendCore of this process: the same
/// requests and replies as over HTTP, without sockets. The core answers at once, but the
/// callbacks still wait in the queue for the next drain, exactly as with the real client.
class InProcessBackend final : public backend::BackendClient {
public:
    InProcessBackend(BackendCore& core, backend::CallbackQueue& queue);
};

struct InProcessServerConfig {
    /// "sqlite::memory:" keeps everything in this process; a file or PostgreSQL URL also works.
    std::string storeUrl = "sqlite::memory:";
    /// Empty: the source tree's content/backend.
    std::filesystem::path contentDir;
    std::string titleId = "5EED";
    WallClock clock = SystemWallClock();
    std::optional<uint64_t> randomSeed;
    server::LogLevel logLevel = server::LogLevel::Warning;
};

/// A whole backend server in memory: store, seed and core. Every machine of a test connects
/// its own client to the one server, as phones connect to one backend.
class InProcessServer {
public:
    static std::variant<std::unique_ptr<InProcessServer>, std::string> Create(
        InProcessServerConfig config = {});

    BackendCore& core() { return *core_; }
    server::ServerLog& log() { return *log_; }
    /// A new client for one machine; the queue must outlive it.
    std::unique_ptr<backend::BackendClient> Connect(backend::CallbackQueue& queue);

private:
    InProcessServer() = default;

    std::unique_ptr<server::ServerLog> log_;
    std::unique_ptr<BackendCore> core_;
};

}  // namespace quillet::backendd
