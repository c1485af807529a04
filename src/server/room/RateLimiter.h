#pragma once

namespace quillet::roomd {

/// A token bucket: `rate` tokens per second, at most `burst` saved up. Time is a parameter.
class RateLimiter {
public:
    RateLimiter(double rate, double burst, double now)
        : rate_(rate), burst_(burst), tokens_(burst), last_(now) {}

    /// Takes `cost` tokens; false (and nothing taken) when there are not enough.
    bool Take(double now, double cost);

private:
    double rate_;
    double burst_;
    double tokens_;
    double last_;
};

}  // namespace quillet::roomd
