/*
 * Launches the backend daemon as a child process and learns its port from what it prints. Start
 * forks, sends the child's standard output into a pipe and reads until the listening line names
 * the port; Stop ends the child and reaps it. Both share the process id, and a value of 0 or less
 * makes Stop return at once, so it can be called repeatedly.
 */
#include "BackendProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include "BuildPaths.h"

namespace quillet::test {

bool BackendProcess::Start(const std::vector<std::string>& args, std::string& error) {
    const std::string program =
        std::string(QUILLET_BINARY_DIR) + "/src/app/quillet-backendd/quillet-backendd";
    std::vector<std::string> all = {program, "--port", "0"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    // execv needs the closing null. The pointers refer to the strings in all, which must not
    // change from here on.
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        error = "pipe failed";
        return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent gives up its write end, or read could not report end of file when the child exits
    // early.
    close(out[1]);
    if (pid_ < 0) {
        close(out[0]);
        error = "fork failed";
        return false;
    }

    // Reads until the listening line or ten seconds, whichever comes first.
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::regex listening(R"(listening on [^\s:]+:(\d+))");
    std::smatch match;
    while (!std::regex_search(text, match, listening)) {
        // Computed anew each round, so output without the listening line does not extend the
        // limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        char buffer[256];
        ssize_t n = 0;
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0 ||
            (n = read(out[0], buffer, sizeof buffer)) <= 0) {
            close(out[0]);
            error = "no listening line from " + program + "; it printed: " + text;
            Stop();
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    port_ = std::stoi(match[1].str());
    return true;
}

void BackendProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace quillet::test
