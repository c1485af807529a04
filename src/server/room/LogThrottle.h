#pragma once

#include <cstdint>

namespace quillet::roomd {

/// Bounds how many lines of one kind reach the log: at most `perSecond` in any second; the lines
/// held back are counted and told with the next one let through. Time is a parameter.
class LogThrottle {
public:
    explicit LogThrottle(int perSecond) : perSecond_(perSecond) {}

    /// True when a line may be written at `now`; `heldBack` is then the number of lines refused
    /// since the last one let through.
    bool Allow(double now, uint64_t& heldBack);
    /// The lines held back in a second that has ended and not told yet (0 when none), to be told
    /// on a line of their own; that line counts as let through.
    uint64_t TakeHeldBack(double now);

private:
    int perSecond_;
    double windowStart_ = -1;
    int inWindow_ = 0;
    uint64_t heldBack_ = 0;
};

}  // namespace quillet::roomd
