#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quillet::backendd {

/// A token bucket per key (an address or a player): `rate` calls per `period`, bursts up to
/// `rate`. Thread-safe. A rate of 0 admits everything.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double rate, std::chrono::milliseconds period);

    /// None when admitted (a token is taken), else the whole seconds to wait (at least 1).
    std::optional<int> Admit(const std::string& key, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    void Prune(Clock::time_point now);

    double rate_;
    double perMs_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace quillet::backendd
