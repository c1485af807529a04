#include "services/room/ClockSync.h"

#include <algorithm>

namespace quillet::room {

void ClockSync::AddSample(double sentAt, double serverTime, double receivedAt) {
    const double roundTrip = std::max(0.0, receivedAt - sentAt);
    samples_[next_] = Sample{roundTrip, serverTime + roundTrip / 2 - receivedAt};
    next_ = (next_ + 1) % kSamples;
    smoothedRoundTrip_ = count_ == 0 ? roundTrip : smoothedRoundTrip_ * 0.75 + roundTrip * 0.25;
    count_ = std::min(count_ + 1, kSamples);
    const Sample* best = &samples_[0];
    for (size_t i = 1; i < count_; ++i) {
        if (samples_[i].roundTrip < best->roundTrip) best = &samples_[i];
    }
    offset_ = best->offset;
}

}  // namespace quillet::room
