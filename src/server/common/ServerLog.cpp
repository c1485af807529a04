/*
 * Turns levels into words and back, and writes each log line to stderr with its time. Write does
 * not look at the level: filtering happens before it is called.
 */
#include "server/common/ServerLog.h"

#include <chrono>
#include <cstdio>

#include <fmt/chrono.h>

namespace quillet::server {

std::optional<LogLevel> ParseLogLevel(std::string_view text) {
    if (text == "error") return LogLevel::Error;
    if (text == "warning") return LogLevel::Warning;
    if (text == "info") return LogLevel::Info;
    if (text == "debug") return LogLevel::Debug;
    return std::nullopt;
}

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "error";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Info:
            return "info";
        case LogLevel::Debug:
            return "debug";
    }
    return "info";
}

void ServerLog::Write(LogLevel level, std::string_view line) {
    auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    std::string out = fmt::format("{:%Y-%m-%dT%H:%M:%S}Z {} {}\n", now, LogLevelName(level), line);
    // The line is formatted before the lock is taken, so threads wait only for the output itself,
    // and whole lines do not mix.
    std::lock_guard lock(mutex_);
    std::fputs(out.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace quillet::server
