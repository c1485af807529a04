/*
 * Sorts observations into buckets and renders them as text for a scraper. Observe adds to one
 * bucket, the total and the sum; only AppendText adds the buckets up, so counts_ itself never
 * holds cumulative numbers.
 */
#include "server/common/Histogram.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quillet::server {

// counts_ can take its size from bounds_ because bounds_ is declared, and therefore built, first.
Histogram::Histogram(std::vector<double> bounds)
    : bounds_(std::move(bounds)), counts_(bounds_.size() + 1, 0) {
    std::sort(bounds_.begin(), bounds_.end());
}

void Histogram::Observe(double value, uint64_t count) {
    if (count == 0 || std::isnan(value)) return;
    // The first bound not below the value: "le" buckets hold what equals their bound.
    const auto at = std::lower_bound(bounds_.begin(), bounds_.end(), value);
    // With bounds 1 and 5, a value of 5 goes to index 1 and a value of 7 to the extra last bucket,
    // index 2.
    counts_[static_cast<size_t>(at - bounds_.begin())] += count;
    count_ += count;
    sum_ += value * static_cast<double>(count);
}

void Histogram::AppendText(std::string& out, const std::string& name,
                           const std::string& help) const {
    out += fmt::format("# HELP {} {}\n# TYPE {} histogram\n", name, help, name);
    uint64_t cumulative = 0;
    for (size_t i = 0; i < bounds_.size(); ++i) {
        cumulative += counts_[i];
        out += fmt::format("{}_bucket{{le=\"{}\"}} {}\n", name, PrometheusNumber(bounds_[i]),
                           cumulative);
    }
    out += fmt::format("{}_bucket{{le=\"+Inf\"}} {}\n", name, count_);
    out += fmt::format("{}_sum {}\n{}_count {}\n", name, PrometheusNumber(sum_), name, count_);
}

std::string PrometheusNumber(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    return fmt::format("{}", value);
}

}  // namespace quillet::server
