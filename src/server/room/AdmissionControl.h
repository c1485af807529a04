#pragma once

#include <optional>

namespace quillet::roomd {

struct AdmissionOptions {
    // How far behind the server may fall (the age of the oldest datagram it has not read yet)
    // before it counts as lagging; 0 turns admission control off.
    double lagSeconds = 0;
    // The share of its core the server's own work may take before it counts as busy, an earlier
    // sign than lag of a server that cannot take more; 0: only lag counts.
    double busyShare = 0;
    double closeAfterSeconds = 2;  // lagging (or busy) this long closes admission
    double openAfterSeconds = 1;   // caught up (and not busy) this long opens it again
};

/// Whether the server takes new members: it stops when its tick has lagged for a while, or its
/// own work has filled its core for a while, so the members it holds keep their service, and
/// starts again once it has caught up.
class AdmissionControl {
public:
    enum class Change { None, Closed, Opened };

    explicit AdmissionControl(AdmissionOptions options) : options_(options) {}

    /// During the tick at `now` (told before each batch it reads, with the same `now`): the
    /// server is `lag` seconds behind.
    Change Observe(double now, double lag);
    /// At `now`: the server's own work took `share` of its core lately.
    Change ObserveBusy(double now, double share);
    bool open() const { return open_; }
    /// Since when the server has been lagging, while it is.
    std::optional<double> laggingSince() const { return laggingSince_; }
    /// Since when the server has been busy, while it is.
    std::optional<double> busySince() const { return busySince_; }
    /// What closed admission last: the lag (or else the busy core).
    bool closedOnLag() const { return closedOnLag_; }

private:
    Change Decide(double now);

    AdmissionOptions options_;
    bool open_ = true;
    bool closedOnLag_ = true;
    std::optional<double> laggingSince_;
    std::optional<double> caughtUpSince_;
    std::optional<double> laggedAt_;  // the tick of the last lagging look
    std::optional<double> busySince_;
    std::optional<double> quietSince_;  // under the busy share since
};

}  // namespace quillet::roomd
