/*
 * Counts latencies in fixed buckets and reads quantiles back from the counts. Recording maps a
 * value to a bucket, merging adds buckets pairwise, and a quantile walks them upwards to the
 * wanted rank.
 */
#include "LatencyHistogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quillet::bench {

int LatencyHistogram::IndexOf(uint64_t value) {
    if (value < kLinear) return static_cast<int>(value);
    // value in [2^b, 2^(b+1)), b >= 7: keep its top kSubBits + 1 bits.
    const int b = std::bit_width(value) - 1;
    const int shift = b - kSubBits;
    // 1000 has b = 9 and shift 3: 1000 >> 3 is 125, so sub is 61 and the index 128 + 2 * 64 + 61 =
    // 317. UpperEdge(317) gives 1007.
    const int sub = static_cast<int>(value >> shift) - (1 << kSubBits);
    const int index = kLinear + (shift - 1) * (1 << kSubBits) + sub;
    return std::min(index, kBuckets - 1);
}

int64_t LatencyHistogram::UpperEdge(int index) {
    if (index < kLinear) return index;
    const int shift = (index - kLinear) / (1 << kSubBits) + 1;
    const int sub = (index - kLinear) % (1 << kSubBits) + (1 << kSubBits);
    return ((static_cast<int64_t>(sub) + 1) << shift) - 1;
}

void LatencyHistogram::Record(int64_t micros) {
    const uint64_t value = micros < 0 ? 0 : static_cast<uint64_t>(micros);
    ++counts_[IndexOf(value)];
    ++count_;
    max_ = std::max<int64_t>(max_, static_cast<int64_t>(value));
}

void LatencyHistogram::Merge(const LatencyHistogram& other) {
    for (int i = 0; i < kBuckets; ++i) counts_[i] += other.counts_[i];
    count_ += other.count_;
    max_ = std::max(max_, other.max_);
}

int64_t LatencyHistogram::Quantile(double q) const {
    if (count_ == 0) return 0;
    const auto rank = static_cast<uint64_t>(std::ceil(std::clamp(q, 0.0, 1.0) * count_));
    uint64_t seen = 0;
    for (int i = 0; i < kBuckets; ++i) {
        seen += counts_[i];
        // A rank of at least 1 keeps q = 0 from stopping at an empty bucket.
        if (seen >= std::max<uint64_t>(rank, 1)) return std::min(UpperEdge(i), max_);
    }
    return max_;
}

}  // namespace quillet::bench
