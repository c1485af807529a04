/*
 * Starts child processes with stdout on a pipe and stderr appended to a file, and turns their end
 * into one exit number. Run drains the pipe and waits for the child, and Admin builds on it.
 * BackendProcess instead keeps its child alive: Start reads the pipe until the server names its
 * port, and Stop signals and reaps it. The log file lives as long as the BackendProcess object,
 * across restarts.
 */
#include "ProcessSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include "BuildPaths.h"

extern char** environ;

namespace quillet::backendd::test {

namespace {

// The pointers refer into `args`, which must outlive the result. exec needs the closing null.
std::vector<char*> Argv(const std::vector<std::string>& args) {
    std::vector<char*> out;
    for (const auto& a : args) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Follows the shell's convention: a child killed by SIGKILL (9) gives 137.
int ExitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

/// Spawns with stdout into a pipe and stderr into a file; returns the pid and the pipe's end.
pid_t Spawn(const std::vector<std::string>& args, const std::string& logFile, int& stdoutFd) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the new program; the dup2 copy on stdout does not
    // carry the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                     logFile.empty() ? "/dev/null" : logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    auto argv = Argv(args);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument has to be a path.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, a read on the pipe never reports the end.
    close(pipeFds[1]);
    stdoutFd = pipeFds[0];
    return pid;
}

}  // namespace

// Reads to the end of the pipe before waiting; the other order could hang on a child blocked by a
// full pipe. A program that cannot be started leaves exitCode at -1.
RunResult Run(const std::vector<std::string>& argv, const std::string& logFile) {
    int out = -1;
    RunResult result;
    const pid_t pid = Spawn(argv, logFile, out);
    if (pid < 0) return result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out, buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = ExitStatus(status);
    return result;
}

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillet-test-XXXXXX").string();
    // If mkdtemp fails, path_ stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string BackendProcess::Executable() {
    return std::string(QUILLET_BINARY_DIR) + "/src/app/quillet-backendd/quillet-backendd";
}

BackendProcess::~BackendProcess() {
    if (running()) Stop(SIGKILL);
    std::error_code ec;
    if (!logFile_.empty()) std::filesystem::remove(logFile_, ec);
}

bool BackendProcess::Start(const std::vector<std::string>& args, std::string& error) {
    // The name is chosen once, so a restart appends to the same log and Log() shows earlier runs
    // too.
    if (logFile_.empty()) {
        std::random_device random;
        logFile_ = std::filesystem::temp_directory_path() /
                   ("quillet-backendd-" + std::to_string(getpid()) + "-" +
                    std::to_string(random()) + ".log");
    }
    std::vector<std::string> argv = {Executable(), "--port", "0", "--bind", "127.0.0.1"};
    argv.insert(argv.end(), args.begin(), args.end());
    int out = -1;
    pid_ = Spawn(argv, logFile_.string(), out);
    if (pid_ < 0) {
        error = "cannot start " + Executable();
        return false;
    }
    std::string line;
    // The 20 seconds cover the whole wait: `left` is computed anew for each poll, since the line
    // can arrive in pieces.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{out, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buffer[256];
        const ssize_t n = read(out, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, n);
    }
    close(out);
    const std::string prefix = "listening on 127.0.0.1:";
    if (!line.starts_with(prefix)) {
        error = "no listening line (got \"" + line + "\"); log:\n" + Log();
        // Stop also reaps the child and resets pid_, so the object can be started again.
        Stop(SIGKILL);
        return false;
    }
    // stoi stops at the line break: "…:43215\n" gives 43215.
    port_ = std::stoi(line.substr(prefix.size()));
    return true;
}

int BackendProcess::Stop(int signal) {
    if (!running()) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Clearing pid_ makes a second Stop return -1 instead of signalling a pid that may belong to
    // another process by then.
    pid_ = -1;
    return ExitStatus(status);
}

std::string BackendProcess::Log() const {
    std::ifstream in(logFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

AdminAnswer Admin(const std::string& storeUrl, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {BackendProcess::Executable(), "admin", "--store", storeUrl};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto run = Run(argv);
    AdminAnswer answer;
    answer.exitCode = run.exitCode;
    // With exceptions off, output that is not JSON becomes a discarded value, so callers can still
    // look at exitCode.
    answer.output = nlohmann::json::parse(run.output, nullptr, false);
    return answer;
}

}  // namespace quillet::backendd::test
