#pragma once

#include <cstddef>

namespace quillet::roomd {

struct SheddingOptions {
    // How far behind (the age of the oldest datagram not read yet) a server whose admission is
    // closed may fall before it lets its newest members go; 0 turns shedding off.
    double lagSeconds = 0;
    // Only while the server's own work keeps its core this busy: a server that falls behind
    // because something else holds its core would gain nothing by losing members.
    double busyShare = 0.9;
    double stepSeconds = 0.25;  // one decision per step
    // Of the members that may be shed, per step: at least the smaller share while the lag
    // holds, and as much more as the lag grew since the last decision (a lag that grows by a
    // tenth of a second per second means a tenth more work than the core does), up to the
    // larger.
    double minStepShare = 0.02;
    double maxStepShare = 0.1;
    // A lag that fell by at least this many seconds per second since the last decision is
    // catching up: no one goes.
    double fallingRate = 0.02;
    // After a shed, the steps waited before the next: what the members let go had sent still
    // waits in the socket, so the lag shows the gain only once that is read.
    int holdSteps = 1;
};

/// When admission is closed and the server still falls further behind on its own work, it lets
/// the newest members go, a few at a time, until it catches up: the members it has held longest
/// keep their service instead of every member losing it.
class LoadShedder {
public:
    explicit LoadShedder(SheddingOptions options) : options_(options) {}

    /// The server is `lag` seconds behind (told before every batch the transport reads).
    void ObserveLag(double lag);
    /// The share of its core the server's own work took lately (0 to 1).
    void ObserveBusy(double share) { busy_ = share; }
    /// Once a tick: how many of the `members` that may be shed should go now (newest first).
    size_t Due(double now, bool admissionOpen, size_t members);

private:
    SheddingOptions options_;
    bool started_ = false;
    double stepStart_ = 0;
    double stepMaxLag_ = 0;  // the worst lag seen in the step under way
    // The worst lag of the step of the last decision, and when that step ended: the lag's
    // growth is taken over every step since, so that one step's noise weighs less.
    double decidedLag_ = 0;
    double decidedAt_ = 0;
    double busy_ = 0;
    int hold_ = 0;  // steps still to wait after a shed
};

}  // namespace quillet::roomd
