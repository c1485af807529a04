#pragma once

#include "engine/Fields.h"
#include "game/match/MatchTypes.h"
#include "services/room/NetworkBehaviour.h"

namespace quillet {

/// The one match clock of a room. The master client writes the phase and the moment it began as
/// room properties; every member derives the remaining time from the shared clock.
class TimeController : public NetworkBehaviour {
public:
    using TimerModeType = quillet::TimerModeType;
    static constexpr const char* startTimeKey = "start_time";
    static constexpr const char* timerModeKey = "timer_mode";

    TimerModeType timerMode = TimerModeType::NONE;
    int waitTime = 600;
    int readyTime = 30;
    int rumbleFightTime = 210;
    int ioFightTime = 1800;
    int endingTime = 10;
    /// Public rooms stop taking joins when the fight has this many seconds left.
    int roomClosingMargin = 75;
    double startTime = 0;
    int previousTimeToShow = 0;

    static void Describe(Fields<TimeController>& f) {
        f.add("waitTime", &TimeController::waitTime)
            .add("readyTime", &TimeController::readyTime)
            .add("rumbleFightTime", &TimeController::rumbleFightTime)
            .add("ioFightTime", &TimeController::ioFightTime)
            .add("endingTime", &TimeController::endingTime)
            .add("roomClosingMargin", &TimeController::roomClosingMargin);
    }

    static TimeController* Instance(Machine& machine);

    /// Whole seconds left in the current phase, 0..10000.
    int CalcTimeToShow() const;
    void InitializeAfterMapLoad();
    /// Starts a phase now (master client only; retried each frame until the clock is synced).
    void SetTimer(TimerModeType newTimerMode);
    void CheckTimeOver();
    void LogicForEachSec(int timeToUse);

    /// The per-second step: each time the shown time changes, the per-second logic, then the
    /// time-over check.
    void Update() override;

    void OnRoomPropertiesUpdate(const room::PropertyTable& changed) override;
    void OnMasterClientSwitched(RoomMember newMaster) override;
    void OnPlayerEnteredRoom(RoomMember member) override;

private:
    bool ClockAvailable() const;
    GameplayModeType Mode() const;
    Routine RetrySetTimer(TimerModeType mode);
};

}  // namespace quillet
