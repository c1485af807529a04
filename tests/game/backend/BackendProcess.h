#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillet::test {

/// A quillet-backendd on a free loopback port, stopped with the object.
class BackendProcess {
public:
    ~BackendProcess() { Stop(); }

    /// Starts it with these arguments and "--port 0", and waits for its listening line. The
    /// error says what went wrong.
    bool Start(const std::vector<std::string>& args, std::string& error);
    void Stop();
    /// "http://127.0.0.1:PORT".
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace quillet::test
