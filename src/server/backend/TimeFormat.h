#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::backendd {

/// Milliseconds since 1970-01-01 UTC: the server's only notion of time.
using UnixMillis = int64_t;
/// The server's clock; tests pass their own.
using WallClock = std::function<UnixMillis()>;
WallClock SystemWallClock();

inline constexpr UnixMillis kSecond = 1000;
inline constexpr UnixMillis kHour = 3600 * kSecond;
inline constexpr UnixMillis kDay = 24 * kHour;

/// "2024-05-06T00:00:00.000Z".
std::string FormatIso8601(UnixMillis time);
/// Reads the form above (with or without milliseconds); none when malformed.
std::optional<UnixMillis> ParseIso8601(std::string_view text);
/// The first Monday 00:00 UTC strictly after `time`.
UnixMillis NextMondayMidnightUtc(UnixMillis time);

}  // namespace quillet::backendd
