/*
 * Starts an executable with its standard output on a pipe and lets a test follow it under
 * deadlines. The constructor forks and runs the program; bytes from the pipe gather in a buffer
 * that ReadLine cuts into lines, and Await reads through ReadLine until the wanted JSON event
 * comes. Wait reaps the child and records that it did, and the destructor uses that record to
 * decide whether there is still a process to kill.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "BuildPaths.h"

namespace quillet::test {

/// A child process whose standard output is read line by line with deadlines.
class ChildProcess {
public:
    ChildProcess(const std::string& path, const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(path.c_str()));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            // execv returns only when it fails. _exit then ends the copy without running the
            // parent's exit handlers or flushing its copied stdio buffers, and Wait reports 127.
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        // While the parent held a write end, read would never see the end of the output, even
        // after the child had gone.
        close(out[1]);
        fd_ = out[0];
    }
    ~ChildProcess() {
        // Once Wait has reaped the child its pid may belong to another process, so it must not be
        // signalled again.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }

    /// The next line of output, or none when the deadline passes or the output ends.
    std::optional<std::string> ReadLine(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // The buffer is searched before the clock is read, so a line that has already arrived
            // is returned even with no time left.
            const size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || fd_ < 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            // A timeout or an interrupting signal leads back to the top, where the time left
            // decides.
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }
    /// The next JSON line whose "event" is `event`, skipping others (kept in `seen`).
    std::optional<nlohmann::json> Await(const std::string& event, double seconds) {
        // One deadline covers all the skipped lines: each ReadLine gets only what remains of it.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const double left =
                std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return std::nullopt;
            auto line = ReadLine(left);
            if (!line) return std::nullopt;
            lines.push_back(*line);
            nlohmann::json j = nlohmann::json::parse(*line, nullptr, false);
            if (!j.is_discarded() && j.value("event", "") == event) return j;
        }
    }
    /// The exit code, or -1 when it has not exited within the deadline.
    int Wait(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A death by signal is reported the way shells do it: SIGKILL, 9, gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return -1;
    }
    void Signal(int sig) { kill(pid_, sig); }
    bool started() const { return pid_ > 0 && fd_ >= 0; }

    // Every line Await has read, the matching one and those that are not JSON included.
    std::vector<std::string> lines;

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

/// The path of one of the project's executables in the build folder.
inline std::string ExecutablePath(const std::string& name) {
    return std::string(QUILLET_BINARY_DIR) + "/src/app/" + name + "/" + name;
}

}  // namespace quillet::test
