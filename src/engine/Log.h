#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace quillet {

enum class LogLevel { Error = 0, Warning = 1, Info = 2, Debug = 3 };

/// One machine's debug log. Lines name the class and operation, then a colon and the detail
/// ("TeamController.AssignTeam: Reset "); detail lines beneath begin with Log::kDetail.
class Log {
public:
    static constexpr std::string_view kDetail = "   >>>>>> ";

    struct Entry {
        LogLevel level;
        std::string text;
    };
    using Sink = std::function<void(LogLevel, std::string_view)>;

    Log();

    /// Lines above this level are dropped before they reach any sink.
    void setLevel(LogLevel level) { level_ = level; }
    LogLevel level() const { return level_; }
    /// Replaces the output (stderr by default); an empty sink silences the log.
    void setSink(Sink sink) { sink_ = std::move(sink); }
    /// Keeps every line in memory as well, for tests.
    void setCapture(bool on) { capture_ = on; }
    const std::vector<Entry>& captured() const { return captured_; }
    void clearCaptured() { captured_.clear(); }
    /// True when a captured line contains the text.
    bool Contains(std::string_view text) const;
    size_t Count(std::string_view text) const;

    void Write(LogLevel level, std::string_view text);
    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }
    void Debug(std::string_view text) { Write(LogLevel::Debug, text); }

    template <typename... Args>
    void Infof(fmt::format_string<Args...> f, Args&&... args) {
        if (level_ >= LogLevel::Info) Info(fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void Warningf(fmt::format_string<Args...> f, Args&&... args) {
        if (level_ >= LogLevel::Warning) Warning(fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args>
    void Errorf(fmt::format_string<Args...> f, Args&&... args) {
        Error(fmt::format(f, std::forward<Args>(args)...));
    }

private:
    LogLevel level_ = LogLevel::Info;
    Sink sink_;
    bool capture_ = false;
    std::vector<Entry> captured_;
};

/// Parses "error", "warning", "info" or "debug".
bool ParseLogLevel(std::string_view text, LogLevel& out);

}  // namespace quillet
