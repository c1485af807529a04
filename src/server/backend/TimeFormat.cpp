/*
 * Converts between millisecond timestamps and UTC calendar text, and finds the start of the next
 * week. Both directions go through a day number counted from 1970-01-01, plus the milliseconds
 * within that day. Division that rounds down keeps that split valid for times before 1970 as well.
 */
#include "server/backend/TimeFormat.h"

#include <chrono>
#include <cstdio>

namespace quillet::backendd {

namespace {

// Days since 1970-01-01 for a civil date, and back (proleptic Gregorian, per H. Hinnant).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last, so
    // month offsets need no leap-year case. For 1970-01-01 this gives year 1969, era 4, yoe 369,
    // doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Plain division rounds towards zero, which would put -1 ms on day 0 with a negative time of day.
// Rounding down gives day -1 and 86399999 ms, printed as 1969-12-31T23:59:59.999Z.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

WallClock SystemWallClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}

std::string FormatIso8601(UnixMillis time) {
    const int64_t days = FloorDiv(time, kDay);
    const int64_t inDay = time - days * kDay;
    int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(y), m, d, static_cast<long long>(inDay / kHour),
                  static_cast<long long>(inDay / 60000 % 60),
                  static_cast<long long>(inDay / 1000 % 60), static_cast<long long>(inDay % 1000));
    return buffer;
}

std::optional<UnixMillis> ParseIso8601(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, consumed = 0;
    const std::string copy(text);
    // The count of 19 rejects shortened fields: "2024-5-6T00:00:00" fills all six values but
    // consumes only 17 characters. It also guarantees that the substr below starts within the
    // text.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s,
                    &consumed) != 6 ||
        consumed != 19)
        return std::nullopt;
    std::string_view rest = text.substr(19);
    // Only a fraction of exactly three digits is taken off here; ".5Z" stays whole and fails the
    // comparison with "Z".
    if (rest.size() == 5 && rest[0] == '.') {
        for (char c : rest.substr(1, 3)) {
            if (c < '0' || c > '9') return std::nullopt;
            ms = ms * 10 + (c - '0');
        }
        rest = rest.substr(4);
    }
    if (rest != "Z") return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * kDay +
           h * kHour + mi * 60000LL + s * kSecond + ms;
}

UnixMillis NextMondayMidnightUtc(UnixMillis time) {
    const int64_t days = FloorDiv(time, kDay);
    // 1970-01-01 was a Thursday: weekday 0 = Monday gives (days + 3) mod 7.
    const int64_t weekday = ((days + 3) % 7 + 7) % 7;
    // Day 0 has weekday 3, so the result is day 4, Monday 1970-01-05. On a Monday weekday is 0 and
    // a full week is added, even at exactly midnight.
    return (days - weekday + 7) * kDay;
}

}  // namespace quillet::backendd
