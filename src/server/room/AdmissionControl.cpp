#include "server/room/AdmissionControl.h"

#include <algorithm>

namespace quillet::roomd {

AdmissionControl::Change AdmissionControl::Observe(double now, double lag) {
    if (options_.lagSeconds <= 0) return Change::None;
    if (lag > options_.lagSeconds) {
        // Behind since the oldest unread datagram arrived: one long stall counts as long as
        // it lasted, not as one late tick.
        const double since = now - lag;
        laggingSince_ = laggingSince_ ? std::min(*laggingSince_, since) : since;
        caughtUpSince_.reset();
        laggedAt_ = now;
    } else if (laggedAt_ != now) {
        // The later batches of a poll that lagged find the socket drained by the earlier ones:
        // the tick still lagged, and only a tick on time starts the count anew.
        laggingSince_.reset();
        if (!caughtUpSince_) caughtUpSince_ = now;
    }
    return Decide(now);
}

AdmissionControl::Change AdmissionControl::ObserveBusy(double now, double share) {
    if (options_.lagSeconds <= 0 || options_.busyShare <= 0) return Change::None;
    if (share >= options_.busyShare) {
        if (!busySince_) busySince_ = now;
        quietSince_.reset();
    } else {
        busySince_.reset();
        if (!quietSince_) quietSince_ = now;
    }
    return Decide(now);
}

AdmissionControl::Change AdmissionControl::Decide(double now) {
    const double close = options_.closeAfterSeconds;
    if (open_) {
        const bool lagging = laggingSince_ && now - *laggingSince_ >= close;
        const bool busy = busySince_ && now - *busySince_ >= close;
        if (!lagging && !busy) return Change::None;
        open_ = false;
        closedOnLag_ = lagging;
        return Change::Closed;
    }
    // Open again once it has kept up, and (when the busy share counts) kept under it, for long
    // enough.
    const double open = options_.openAfterSeconds;
    if (!caughtUpSince_ || now - *caughtUpSince_ < open) return Change::None;
    if (options_.busyShare > 0 && (busySince_ || (quietSince_ && now - *quietSince_ < open)))
        return Change::None;
    open_ = true;
    return Change::Opened;
}

}  // namespace quillet::roomd
