/*
 * Refills the bucket for the time since the last refill, then takes the cost; an earlier `now`
 * adds nothing.
 */
#include "server/room/RateLimiter.h"

#include <algorithm>

namespace quillet::roomd {

bool RateLimiter::Take(double now, double cost) {
    if (now > last_) {
        tokens_ = std::min(burst_, tokens_ + (now - last_) * rate_);
        last_ = now;
    }
    if (tokens_ < cost) return false;
    tokens_ -= cost;
    return true;
}

}  // namespace quillet::roomd
