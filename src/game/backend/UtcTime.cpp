/*
 * Checks the fixed layout of the text, reads the fields by position and joins them into a time,
 * giving nullopt at the first mismatch.
 */
#include "game/backend/UtcTime.h"

#include <charconv>

namespace quillet {

namespace {

bool Digits(std::string_view text, size_t at, size_t count, int& out) {
    // Accepts only a field read in full: "1x" stops early and fails.
    if (at + count > text.size()) return false;
    const char* begin = text.data() + at;
    auto [end, ec] = std::from_chars(begin, begin + count, out);
    return ec == std::errc() && end == begin + count && out >= 0;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> ParseUtcTime(std::string_view text) {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length test comes first and keeps the indexes after it in range.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text.back() != 'Z')
        return std::nullopt;
    if (!Digits(text, 0, 4, y) || !Digits(text, 5, 2, mo) || !Digits(text, 8, 2, d) ||
        !Digits(text, 11, 2, h) || !Digits(text, 14, 2, mi) || !Digits(text, 17, 2, s))
        return std::nullopt;
    int millis = 0;
    const size_t rest = text.size() - 1 - 19;  // between the seconds and the 'Z'
    if (rest > 0) {
        int fraction = 0;
        // Allows one to nine digits after the point, which fit an int.
        if (text[19] != '.' || rest < 2 || rest > 10 || !Digits(text, 20, rest - 1, fraction))
            return std::nullopt;
        std::string_view digits = text.substr(20, rest - 1);
        millis = 0;
        // Pads or cuts to three digits: ".5" gives 500, ".1239" gives 123.
        for (size_t i = 0; i < 3; ++i)
            millis = millis * 10 + (i < digits.size() ? digits[i] - '0' : 0);
    }
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                              day{static_cast<unsigned>(d)}};
    // Second 60 is accepted and runs into the next minute.
    if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
    return sys_days(date) + hours(h) + minutes(mi) + seconds(s) + milliseconds(millis);
}

}  // namespace quillet
