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
        if (open_ && now - *laggingSince_ >= options_.closeAfterSeconds) {
            open_ = false;
            return Change::Closed;
        }
        return Change::None;
    }
    laggingSince_.reset();
    if (!caughtUpSince_) caughtUpSince_ = now;
    if (!open_ && now - *caughtUpSince_ >= options_.openAfterSeconds) {
        open_ = true;
        return Change::Opened;
    }
    return Change::None;
}

}  // namespace quillet::roomd
