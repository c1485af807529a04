/*
 * Refills buckets lazily: Admit credits the time since a key's last call, then takes a token or
 * works out the wait, all under one mutex.
 */
#include "server/backend/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace quillet::backendd {

namespace {
constexpr size_t kPruneAbove = 10000;
}

RateLimiter::RateLimiter(double rate, std::chrono::milliseconds period)
    : rate_(rate), perMs_(period.count() > 0 ? rate / period.count() : 0) {}

std::optional<int> RateLimiter::Admit(const std::string& key, Clock::time_point now) {
    if (rate_ <= 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    // Pruning comes before the lookup because erasing could invalidate the bucket reference taken
    // below.
    if (buckets_.size() > kPruneAbove) Prune(now);
    auto [it, fresh] = buckets_.try_emplace(key, Bucket{rate_, now});
    Bucket& bucket = it->second;
    if (!fresh) {
        const double elapsed = std::chrono::duration<double, std::milli>(now - bucket.last).count();
        // Concurrent callers can read the clock before taking the lock, so a negative elapsed time
        // counts as 0.
        bucket.tokens = std::min(rate_, bucket.tokens + std::max(0.0, elapsed) * perMs_);
        bucket.last = now;
    }
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return std::nullopt;
    }
    // With 10 calls per 60000 ms and 0.25 tokens left, 0.75 * 6000 = 4500 ms, rounded up to 5
    // seconds.
    const double waitMs = (1.0 - bucket.tokens) / perMs_;
    return std::max(1, static_cast<int>(std::ceil(waitMs / 1000.0)));
}

void RateLimiter::Prune(Clock::time_point now) {
    // Buckets that have refilled completely carry no information.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        const double elapsed =
            std::chrono::duration<double, std::milli>(now - it->second.last).count();
        if (it->second.tokens + elapsed * perMs_ >= rate_)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

}  // namespace quillet::backendd
