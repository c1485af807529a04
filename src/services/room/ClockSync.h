#pragma once

#include <array>
#include <cstddef>

namespace quillet::room {

/// Estimates the server's clock and the round trip from ping exchanges, each timed when its
/// answer was received: each answer gives the server time at some moment within the round trip;
/// the sample with the shortest round trip of the last few bounds the error best (by half its
/// round trip). The round trip is the median of the last few, so one resend or one late frame
/// does not make the link look slow.
class ClockSync {
public:
    static constexpr size_t kSamples = 8;

    /// A ping sent at local time `sentAt` was answered with `serverTime`, received at `receivedAt`.
    void AddSample(double sentAt, double serverTime, double receivedAt);
    bool synced() const { return count_ > 0; }
    /// Round trips measured so far (all of them, not only those kept).
    size_t samples() const { return total_; }
    /// The estimated server time at local time `now`; 0 before the first sample.
    double ServerTime(double now) const { return synced() ? now + offset_ : 0.0; }
    /// The median round trip of the samples kept, in seconds; 0 before the first.
    double roundTrip() const { return medianRoundTrip_; }
    void Reset() { *this = ClockSync(); }

private:
    struct Sample {
        double roundTrip = 0;
        double offset = 0;
    };
    std::array<Sample, kSamples> samples_{};
    size_t count_ = 0;
    size_t next_ = 0;
    size_t total_ = 0;
    double offset_ = 0;
    double medianRoundTrip_ = 0;
};

}  // namespace quillet::room
