/*
 * Offers one formatting method per level, each of which goes through Emit to Write. Emit compares
 * the level with the logger's own first, so a line that is filtered out costs no formatting,
 * though its arguments are still evaluated by the caller.
 */
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace quillet::server {

// The order carries meaning: a smaller number is more severe, and enabled() compares the numbers.
enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

/// Parses "error", "warning", "info" or "debug"; anything else is none.
std::optional<LogLevel> ParseLogLevel(std::string_view text);
std::string_view LogLevelName(LogLevel level);

/// A thread-safe line logger for the servers: "<UTC time> <level> Class.Operation: detail" to
/// stderr.
class ServerLog {
public:
    explicit ServerLog(LogLevel level = LogLevel::Info) : level_(level) {}

    LogLevel level() const { return level_; }
    void setLevel(LogLevel level) { level_ = level; }
    // At Info (2), Error (0) and Warning (1) pass while Debug (3) does not. Error passes at each
    // level.
    bool enabled(LogLevel level) const { return level <= level_; }

    void Write(LogLevel level, std::string_view line);

    template <typename... Args>
    void Error(fmt::format_string<Args...> f, Args&&... args) {
        Emit(LogLevel::Error, f, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void Warning(fmt::format_string<Args...> f, Args&&... args) {
        Emit(LogLevel::Warning, f, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void Info(fmt::format_string<Args...> f, Args&&... args) {
        Emit(LogLevel::Info, f, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void Debug(fmt::format_string<Args...> f, Args&&... args) {
        Emit(LogLevel::Debug, f, std::forward<Args>(args)...);
    }

private:
    template <typename... Args>
    void Emit(LogLevel level, fmt::format_string<Args...> f, Args&&... args) {
        if (enabled(level)) Write(level, fmt::format(f, std::forward<Args>(args)...));
    }

    LogLevel level_;
    // Guards the output in Write, not level_.
    std::mutex mutex_;
};

}  // namespace quillet::server
