/*
 * Counts lines in windows of one second, each starting at the first line asked for after the last
 * ended.
 */
#include "server/room/LogThrottle.h"

namespace quillet::roomd {

bool LogThrottle::Allow(double now, uint64_t& heldBack) {
    if (windowStart_ < 0 || now - windowStart_ >= 1.0) {
        windowStart_ = now;
        inWindow_ = 0;
    }
    if (inWindow_ >= perSecond_) {
        ++heldBack_;
        return false;
    }
    ++inWindow_;
    heldBack = heldBack_;
    heldBack_ = 0;
    return true;
}

uint64_t LogThrottle::TakeHeldBack(double now) {
    if (heldBack_ == 0 || now - windowStart_ < 1.0) return 0;
    const uint64_t held = heldBack_;
    heldBack_ = 0;
    // Opens a new window with the telling line already counted in it.
    windowStart_ = now;
    inWindow_ = 1;
    return held;
}

}  // namespace quillet::roomd
