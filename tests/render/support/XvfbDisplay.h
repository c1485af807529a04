#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace quillet::test {

/// An X server of its own for a GL test suite: `Xvfb -screen 0 1280x720x24` on a free display
/// number, with DISPLAY pointing at it while it lives. `Shared()` starts one per test process
/// and keeps it to the end; when Xvfb cannot start, `ok()` is false and `error()` says why, so
/// the suite can skip its GL tests with that message.
class XvfbDisplay {
public:
    static XvfbDisplay& Shared() {
        static XvfbDisplay display;
        return display;
    }

    XvfbDisplay() { Start(); }
    ~XvfbDisplay() { Stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& error() const { return error_; }
    /// ":N"
    const std::string& display() const { return display_; }

private:
    void Start() {
        int fds[2];
        if (pipe(fds) != 0) {
            error_ = "cannot make a pipe for Xvfb";
            return;
        }
        pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            error_ = "cannot fork for Xvfb";
            return;
        }
        if (pid == 0) {
            // The server goes with the process that started it, even when that one crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            // Xvfb picks a free display itself and writes its number to this descriptor.
            std::string fd = std::to_string(fds[1]);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // Up to 10 s for the server to come up (a loaded CI machine is slow).
        for (int waited = 0; waited < 100; ++waited) {
            if (poll(&p, 1, 100) > 0) {
                char buffer[32];
                ssize_t n = read(fds[0], buffer, sizeof buffer);
                if (n <= 0) break;
                number.append(buffer, static_cast<size_t>(n));
                if (number.find('\n') != std::string::npos) break;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
        }
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
            number.pop_back();
        if (pid < 0 || number.empty()) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
            error_ = pid < 0 ? "Xvfb did not start (is it installed? scripts/setup installs it)"
                             : "Xvfb did not report a display within 10 s";
            return;
        }
        pid_ = pid;
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
    }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

}  // namespace quillet::test
