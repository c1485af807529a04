#pragma once

#include <array>
#include <cstddef>

namespace quillet::room {

/// Estimates the server's clock from ping exchanges: each answer gives the server time at some
/// moment within the round trip; the sample with the shortest round trip of the last few bounds
/// the error best (by half its round trip).
class ClockSync {
public:
    /// A ping sent at local time `sentAt` was answered with `serverTime`, received at `receivedAt`.
    void AddSample(double sentAt, double serverTime, double receivedAt);
    bool synced() const { return count_ > 0; }
    /// The estimated server time at local time `now`; 0 before the first sample.
    double ServerTime(double now) const { return synced() ? now + offset_ : 0.0; }
    /// The last round trip in seconds, smoothed.
    double roundTrip() const { return smoothedRoundTrip_; }
    void Reset() { *this = ClockSync(); }

private:
    static constexpr size_t kSamples = 8;
    struct Sample {
        double roundTrip = 0;
        double offset = 0;
    };
    std::array<Sample, kSamples> samples_{};
    size_t count_ = 0;
    size_t next_ = 0;
    double offset_ = 0;
    double smoothedRoundTrip_ = 0;
};

}  // namespace quillet::room
