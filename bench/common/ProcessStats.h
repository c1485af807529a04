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

/// CPU seconds of a process and its children: the live ones and those it has already reaped
/// (a database's postmaster and its backends). None when the process does not exist.
std::optional<double> ProcessTreeCpuSeconds(int pid);

}  // namespace quillet::bench
