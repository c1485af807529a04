#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::server {

/// A histogram over fixed upper bounds (ascending), as a monitoring scraper reads it: each
/// bucket counts the observations at or below its bound, the last one (+Inf) all of them.
class Histogram {
public:
    explicit Histogram(std::vector<double> bounds);

    void Observe(double value, uint64_t count = 1);

    const std::vector<double>& bounds() const { return bounds_; }
    /// Observations per bucket, not cumulative; one more than the bounds (the +Inf bucket).
    const std::vector<uint64_t>& counts() const { return counts_; }
    uint64_t count() const { return count_; }
    double sum() const { return sum_; }

    /// The family in the Prometheus text format: HELP, TYPE, cumulative `_bucket{le=...}`
    /// lines, `_sum` and `_count`.
    void AppendText(std::string& out, const std::string& name, const std::string& help) const;

private:
    std::vector<double> bounds_;
    std::vector<uint64_t> counts_;
    uint64_t count_ = 0;
    double sum_ = 0;
};

/// A number as the Prometheus text format writes it (shortest exact form, +Inf, -Inf, NaN).
std::string PrometheusNumber(double value);

}  // namespace quillet::server
