#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::backendd::test {

/// Runs a program to its end; stdout is captured, stderr appended to `logFile` (if given).
struct RunResult {
    int exitCode = -1;
    std::string output;
};
RunResult Run(const std::vector<std::string>& argv, const std::string& logFile = "");

/// A private temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

/// A quillet-backendd process on a free loopback port.
class BackendProcess {
public:
    ~BackendProcess();

    /// Starts the server with the arguments (--port 0 is added) and waits for its listening
    /// line; the error names what went wrong, with the server's log.
    bool Start(const std::vector<std::string>& args, std::string& error);
    int port() const { return port_; }
    /// Sends the signal and waits; returns the exit status (or 128 + signal).
    int Stop(int signal);
    bool running() const { return pid_ > 0; }
    std::string Log() const;

    static std::string Executable();

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path logFile_;
};

/// Runs `quillet-backendd admin --store URL args...` and reads its JSON answer.
struct AdminAnswer {
    int exitCode = -1;
    nlohmann::json output;
};
AdminAnswer Admin(const std::string& storeUrl, const std::vector<std::string>& args);

}  // namespace quillet::backendd::test
