#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace quillet {

/// Reads the backend's times: "2024-05-06T00:00:00Z", with or without fractions of a second.
std::optional<std::chrono::system_clock::time_point> ParseUtcTime(std::string_view text);

}  // namespace quillet
