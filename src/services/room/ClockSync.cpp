/*
 * Keeps the last kSamples ping exchanges in a ring and works out the clock offset and median round
 * trip again after each new one.
 */
#include "services/room/ClockSync.h"

#include <algorithm>

namespace quillet::room {

void ClockSync::AddSample(double sentAt, double serverTime, double receivedAt) {
    const double roundTrip = std::max(0.0, receivedAt - sentAt);
    // Sent at 10.0, answered with 50.0 and received at 10.2, the answer counts as 0.1 old, so the
    // offset is 50.1 - 10.2 = 39.9.
    samples_[next_] = Sample{roundTrip, serverTime + roundTrip / 2 - receivedAt};
    next_ = (next_ + 1) % kSamples;
    count_ = std::min(count_ + 1, kSamples);
    ++total_;
    const Sample* best = &samples_[0];
    std::array<double, kSamples> trips{};
    for (size_t i = 0; i < count_; ++i) {
        if (samples_[i].roundTrip < best->roundTrip) best = &samples_[i];
        trips[i] = samples_[i].roundTrip;
    }
    offset_ = best->offset;
    std::sort(trips.begin(), trips.begin() + static_cast<std::ptrdiff_t>(count_));
    medianRoundTrip_ =
        count_ % 2 == 1 ? trips[count_ / 2] : (trips[count_ / 2 - 1] + trips[count_ / 2]) / 2;
}

}  // namespace quillet::room
