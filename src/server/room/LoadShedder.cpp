/*
 * Decides how many members to let go from the worst lag of each step. ObserveLag() and
 * ObserveBusy() feed the state that Due() reads, and Due() closes a step once stepSeconds have
 * passed.
 */
#include "server/room/LoadShedder.h"

#include <algorithm>
#include <cmath>

namespace quillet::roomd {

void LoadShedder::ObserveLag(double lag) {
    stepMaxLag_ = std::max(stepMaxLag_, lag);
}

size_t LoadShedder::Due(double now, bool admissionOpen, size_t members) {
    if (options_.lagSeconds <= 0) return 0;
    if (!started_) {
        started_ = true;
        stepStart_ = now;
        decidedAt_ = now;
    }
    if (now - stepStart_ < options_.stepSeconds) return 0;
    const double lag = stepMaxLag_;
    stepMaxLag_ = 0;
    stepStart_ = now;
    // A step on hold drops its lag but leaves decidedLag_ alone, so the next growth spans the wait
    // as well.
    if (hold_ > 0) {
        --hold_;
        return 0;
    }
    // Seconds of lag gained per second since the last decision.
    const double growth = (lag - decidedLag_) / std::max(now - decidedAt_, options_.stepSeconds);
    decidedLag_ = lag;
    decidedAt_ = now;
    if (admissionOpen || members == 0 || lag <= options_.lagSeconds || busy_ < options_.busyShare ||
        growth <= -options_.fallingRate)
        return 0;
    hold_ = options_.holdSteps;
    // With the default shares, a growth of 0.05 gives 0.07; of 50 members that is 3.5, rounded up
    // to 4.
    const double share = std::clamp(options_.minStepShare + std::max(0.0, growth),
                                    options_.minStepShare, options_.maxStepShare);
    const auto due = static_cast<size_t>(std::ceil(share * static_cast<double>(members)));
    return std::clamp<size_t>(due, 1, members);
}

}  // namespace quillet::roomd
