/*
 * Reads CPU time and memory of processes from the text files under /proc. One path samples a
 * single process; the other adds up a process and its direct children by scanning the numeric
 * entries for a matching parent. Tick counts become seconds through the system's clock rate.
 */
#include "ProcessStats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillet::bench {

namespace {

/// The fields of /proc/PID/stat from the state on (field 3 is index 0); empty if unreadable.
std::vector<std::string> StatFields(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return {};
    // The command name may hold spaces and parentheses; the fields follow its last ')'.
    const auto close = line.rfind(')');
    // substr throws when it starts past the end, so a line cut off after the name is refused here.
    if (close == std::string::npos || close + 2 > line.size()) return {};
    std::istringstream in(line.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    return fields;
}

// Takes the field number as proc(5) counts it, from 1: field 14 is index 11. A missing field
// counts as 0 ticks.
unsigned long long Ticks(const std::vector<std::string>& fields, size_t statField) {
    const size_t i = statField - 3;
    return i < fields.size() ? std::stoull(fields[i]) : 0;
}

}  // namespace

std::optional<double> ProcessTreeCpuSeconds(int pid) {
    const std::string root = std::to_string(pid);
    const auto own = StatFields(root);
    if (own.empty()) return std::nullopt;
    // utime, stime, and the reaped children's cutime, cstime
    unsigned long long ticks = Ticks(own, 14) + Ticks(own, 15) + Ticks(own, 16) + Ticks(own, 17);
    std::error_code ec;
    // If /proc can't be opened, the loop runs zero times and the root's own ticks remain.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
            name == root)
            continue;
        const auto fields = StatFields(name);
        // Index 1 is field 4, the parent's pid. A process that ended since the listing gives no
        // fields and is passed over.
        if (fields.size() > 1 && fields[1] == root) ticks += Ticks(fields, 14) + Ticks(fields, 15);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::optional<ProcessSample> SampleProcess(int pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream stat(base + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // The command name may hold spaces and parentheses; the fields follow its last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Counting starts at 3 so that `i` equals the field's number.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    ProcessSample sample;
    sample.cpuSeconds =
        static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status(base + "/status");
    // Without a VmRSS line rssMb stays 0.
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            sample.rssMb = std::stod(line.substr(6)) / 1024.0;  // kB
            break;
        }
    }
    return sample;
}

}  // namespace quillet::bench
