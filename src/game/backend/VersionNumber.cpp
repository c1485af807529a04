/*
 * Reads dotted versions into a zero-filled array, so missing parts compare as 0, and writes back
 * only the parts that were given.
 */
#include "game/backend/VersionNumber.h"

#include <charconv>

namespace quillet {

std::optional<VersionNumber> VersionNumber::Parse(std::string_view text) {
    VersionNumber v;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (true) {
        // Rejects a fifth part, a trailing dot as in "1.", and signs. A part too large for int
        // fails below.
        if (v.count_ == 4 || p == end || *p < '0' || *p > '9') return std::nullopt;
        int part = 0;
        auto [next, ec] = std::from_chars(p, end, part);
        if (ec != std::errc()) return std::nullopt;
        v.parts_[static_cast<size_t>(v.count_++)] = part;
        p = next;
        if (p == end) break;
        if (*p++ != '.') return std::nullopt;
    }
    if (v.count_ < 2) return std::nullopt;
    return v;
}

std::string VersionNumber::ToString() const {
    std::string text;
    for (int i = 0; i < count_; ++i) {
        if (i) text += '.';
        text += std::to_string(parts_[static_cast<size_t>(i)]);
    }
    return text;
}

}  // namespace quillet
