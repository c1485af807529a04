#pragma once

#include <optional>

namespace quillet::roomd {

struct AdmissionOptions {
    // How far behind the server may fall (the age of the oldest datagram it has not read yet)
    // before it counts as lagging; 0 turns admission control off.
    double lagSeconds = 0;
    double closeAfterSeconds = 2;  // lagging this long closes admission
    double openAfterSeconds = 1;   // caught up this long opens it again
};

/// Whether the server takes new members: it stops when its tick has lagged for a while, so the
/// members it holds keep their service, and starts again once it has caught up.
class AdmissionControl {
public:
    enum class Change { None, Closed, Opened };

    explicit AdmissionControl(AdmissionOptions options) : options_(options) {}

    /// At the start of a tick at `now`: the server is `lag` seconds behind.
    Change Observe(double now, double lag);
    bool open() const { return open_; }
    /// Since when the server has been lagging, while it is.
    std::optional<double> laggingSince() const { return laggingSince_; }

private:
    AdmissionOptions options_;
    bool open_ = true;
    std::optional<double> laggingSince_;
    std::optional<double> caughtUpSince_;
};

}  // namespace quillet::roomd
