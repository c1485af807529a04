#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/DataPaths.h"
#include "game/backend/BackendBinding.h"

namespace quillet {

class Machine;

namespace backendd {
class InProcessServer;
}

enum class BackendChoiceError {
    None,
    AlreadyBound,  ///< the machine has a backend already
    BadAddress,    ///< neither "embedded", "embedded:memory" nor an http(s)://HOST:PORT address
    NoDataFolder,  ///< the embedded store needs the user's data folder
    ServerFailed,  ///< the embedded server could not open its store or content
};

struct BackendChoiceConfig {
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

/// The executables' choice of backend: builds the client (and an embedded server when asked)
/// and binds it to a machine.
class BackendChoice {
public:
    struct Result {
        BackendBinding* binding = nullptr;
        /// The machine's own embedded server; null over HTTP.
        backendd::InProcessServer* embeddedServer = nullptr;
        BackendChoiceError error = BackendChoiceError::None;
        std::string message;
        bool ok() const { return error == BackendChoiceError::None; }
    };

    static Result Attach(Machine& machine, const BackendChoiceConfig& config = {});
    /// Connects the machine to a server several machines share, as phones share one backend.
    /// The server must outlive the machine.
    static Result AttachShared(Machine& machine, backendd::InProcessServer& server,
                               std::optional<DataPaths> dataPaths = {});
    /// "http(s)://HOST:PORT" with nothing after it but an optional "/".
    static bool IsServerAddress(std::string_view url);
};

}  // namespace quillet
