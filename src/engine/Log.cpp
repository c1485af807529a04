/*
 * Filters lines by level, then passes them to the optional in-memory capture and to the sink,
 * which starts as stderr. Contains and Count search the captured lines alone, so they find nothing
 * written while capture was off.
 */
#include "engine/Log.h"

#include <cstdio>

namespace quillet {

namespace {
const char* LevelTag(LogLevel level) {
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
}  // namespace

Log::Log()
    : sink_([](LogLevel level, std::string_view text) {
          // A string_view need not end in a null, so the length is passed along with the pointer.
          std::fprintf(stderr, "[%s] %.*s\n", LevelTag(level), static_cast<int>(text.size()),
                       text.data());
      }) {}

void Log::Write(LogLevel level, std::string_view text) {
    // Higher values are more detailed: at Warning (1) an Info line (2) is dropped, while Error (0)
    // passes at every level.
    if (level > level_) return;
    if (capture_) captured_.push_back({level, std::string(text)});
    if (sink_) sink_(level, text);
}

bool Log::Contains(std::string_view text) const {
    return Count(text) > 0;
}

size_t Log::Count(std::string_view text) const {
    size_t n = 0;
    for (const auto& e : captured_)
        if (e.text.find(text) != std::string::npos) ++n;
    return n;
}

// Matches exact lower-case words; on anything else out keeps its value.
bool ParseLogLevel(std::string_view text, LogLevel& out) {
    if (text == "error")
        out = LogLevel::Error;
    else if (text == "warning")
        out = LogLevel::Warning;
    else if (text == "info")
        out = LogLevel::Info;
    else if (text == "debug")
        out = LogLevel::Debug;
    else
        return false;
    return true;
}

}  // namespace quillet
