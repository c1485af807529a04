#pragma once

#include <optional>

namespace quillet::bench {

/// What /proc tells about another process (Linux only).
struct ProcessSample {
    double cpuSeconds = 0;  // user + system time so far
    double rssMb = 0;       // resident set now
};

/// None when the process does not exist (or /proc cannot be read).
std::optional<ProcessSample> SampleProcess(int pid);

}  // namespace quillet::bench
