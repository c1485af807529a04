#pragma once

#include <array>
#include <cstdint>

namespace quillet::bench {

/// Latencies in microseconds, HDR style: exact below 128 us, then 64 sub-buckets per power of
/// two (under 1.6 % error) up to about 2^40 us. Fixed size, so recording never allocates; one per
/// thread, merged at the end.
class LatencyHistogram {
public:
    void Record(int64_t micros);
    void Merge(const LatencyHistogram& other);

    uint64_t count() const { return count_; }
    int64_t max() const { return max_; }
    /// The value at quantile `q` (0..1): the upper edge of the bucket that holds it, or 0 if
    /// empty.
    int64_t Quantile(double q) const;

private:
    static constexpr int kSubBits = 6;
    static constexpr int kLinear = 1 << (kSubBits + 1);  // 128 exact values
    static constexpr int kExponents = 34;
    static constexpr int kBuckets = kLinear + kExponents * (1 << kSubBits);

    static int IndexOf(uint64_t value);
    static int64_t UpperEdge(int index);

    std::array<uint64_t, kBuckets> counts_{};
    uint64_t count_ = 0;
    int64_t max_ = 0;
};

}  // namespace quillet::bench
