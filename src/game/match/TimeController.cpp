/*
 * Runs the match through its phases on a clock shared by the room. Update works out the seconds
 * left and, when that number changes, runs the per-second logic and then the time-over check,
 * which may ask SetTimer for the next phase. SetTimer only writes room properties; the local phase
 * and start time change when OnRoomPropertiesUpdate receives them.
 */
#include "game/match/TimeController.h"

#include <algorithm>
#include <cmath>

#include "engine/Machine.h"
#include "engine/VibrationDevice.h"
#include "game/flow/OptionManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/presentation/SoundManager.h"

namespace quillet {

TimeController* TimeController::Instance(Machine& machine) {
    return machine.Instance<TimeController>();
}

bool TimeController::ClockAvailable() const {
    RoomService* r = room();
    // A server time of practically zero counts as a clock that is not synced yet.
    return r && r->serverTime() >= 0.0001;
}

GameplayModeType TimeController::Mode() const {
    auto* net = RealtimeNetworkManager::Instance(machine());
    return net ? net->GameplayMode() : GameplayModeType::UNSET;
}

int TimeController::CalcTimeToShow() const {
    int length = 0;
    switch (timerMode) {
        case TimerModeType::WAITING_OTHERS: {
            RoomService* r = room();
            // The full wait is shown until the clock can be used, so the phase can't appear to be
            // over too early.
            if (!r || !r->inRoom() || !ClockAvailable()) return waitTime;
            length = waitTime;
            break;
        }
        case TimerModeType::READY_FOR_FIGHT:
            length = readyTime;
            break;
        case TimerModeType::FIGHTING:
            switch (Mode()) {
                case GameplayModeType::F4A_IO:
                    length = ioFightTime;
                    break;
                case GameplayModeType::F4A_DEATHMATCH:
                case GameplayModeType::TEAM_DEATHMATCH:
                    length = rumbleFightTime;
                    break;
                case GameplayModeType::UNSET:
                    return 0;
            }
            break;
        case TimerModeType::ENDING:
            length = endingTime;
            break;
        case TimerModeType::NONE:
            return 0;
    }
    RoomService* r = room();
    double now = r ? r->serverTime() : 0.0;
    // Only whole elapsed seconds count: 12.7 seconds into a 30 second phase, 12 are taken off and
    // 18 are shown. Zero therefore appears only once the full length has passed.
    double elapsed = std::trunc(now - startTime);
    double left = static_cast<double>(length) - elapsed;
    return static_cast<int>(std::clamp(left, 0.0, 10000.0));
}

void TimeController::InitializeAfterMapLoad() {
    if (timerMode == TimerModeType::NONE) SetTimer(TimerModeType::FIGHTING);
}

void TimeController::SetTimer(TimerModeType newTimerMode) {
    RoomService* r = room();
    if (!r || !r->isMasterClient()) return;
    if (!ClockAvailable()) {
        // The retry comes back through SetTimer, so the master role is checked again each frame
        // and the retries end if this machine loses it.
        StartRoutine(RetrySetTimer(newTimerMode));
        return;
    }
    machine().log().Info("TimeController.SetTimer: " + std::string(TimerModeName(newTimerMode)));
    room::PropertyTable update;
    // Start time and phase go out in one update, so that a new phase isn't measured from the old
    // phase's start.
    update.Set(startTimeKey, room::Value(r->serverTime()));
    update.Set(timerModeKey, room::Value(static_cast<int32_t>(newTimerMode)));
    r->SetRoomProperties(update);
}

Routine TimeController::RetrySetTimer(TimerModeType mode) {
    co_await NextFrame();
    SetTimer(mode);
}

void TimeController::OnRoomPropertiesUpdate(const room::PropertyTable& changed) {
    if (const room::Value* v = changed.Find(startTimeKey))
        if (const double* d = v->get<double>()) startTime = *d;
    if (const room::Value* v = changed.Find(timerModeKey)) {
        // A number outside 0 to 4 is ignored and the current phase stays.
        if (const int32_t* m = v->get<int32_t>(); m && *m >= 0 && *m <= 4) {
            timerMode = static_cast<TimerModeType>(*m);
            if (timerMode == TimerModeType::READY_FOR_FIGHT || timerMode == TimerModeType::ENDING) {
                auto* options = OptionManager::Instance(machine());
                if (options && options->IsVibrationOn()) VibrationDevice::Of(machine()).Vibrate();
            }
        }
    }
}

void TimeController::OnMasterClientSwitched(RoomMember newMaster) {
    RoomService* r = room();
    if (!r) return;
    // Neither a local phase nor a start time in the room means that no phase has begun. Every
    // member may get here, but SetTimer lets only the master client write.
    if (timerMode == TimerModeType::NONE && !r->roomProperties().Contains(startTimeKey)) {
        SetTimer(TimerModeType::WAITING_OTHERS);
    } else if (timerMode != TimerModeType::NONE && newMaster.isLocal()) {
        // If the old master left with the time at 0, the shown number no longer changes and Update
        // would not check again. The new master has to check here, or the phase would never end.
        CheckTimeOver();
    }
}

void TimeController::OnPlayerEnteredRoom(RoomMember) {
    RoomService* r = room();
    if (timerMode == TimerModeType::WAITING_OTHERS && r && r->memberCount() > 1)
        SetTimer(TimerModeType::READY_FOR_FIGHT);
}

void TimeController::CheckTimeOver() {
    RoomService* r = room();
    if (!r || !r->inRoom() || !ClockAvailable() || CalcTimeToShow() != 0) return;
    switch (timerMode) {
        case TimerModeType::WAITING_OTHERS:
            // Nobody joined during the whole wait, so the match ends without a fight.
            SetTimer(TimerModeType::ENDING);
            break;
        case TimerModeType::READY_FOR_FIGHT:
            SetTimer(TimerModeType::FIGHTING);
            break;
        case TimerModeType::FIGHTING:
            SetTimer(TimerModeType::ENDING);
            break;
        case TimerModeType::ENDING:
            // Cut off at the end, the match is over all the same: the place is given up.
            if (r->isConnected() || r->rejoining()) r->Disconnect();
            break;
        case TimerModeType::NONE:
            break;
    }
}

void TimeController::LogicForEachSec(int timeToUse) {
    RoomService* r = room();
    bool masterInRoom = r && r->inRoom() && r->isMasterClient();
    auto* net = RealtimeNetworkManager::Instance(machine());
    switch (timerMode) {
        case TimerModeType::WAITING_OTHERS:
            // With waitTime at 600, the filter is loosened when 575 is shown, 25 seconds in, and
            // the ready phase starts at 555, 45 seconds in, even if no one has joined.
            if (waitTime == timeToUse + 25 && masterInRoom && net) net->LooseRoomFilter();
            if (waitTime == timeToUse + 45 && masterInRoom)
                SetTimer(TimerModeType::READY_FOR_FIGHT);
            break;
        case TimerModeType::FIGHTING:
            if (timeToUse == 30) {
                if (auto* sound = SoundManager::Instance(machine())) sound->PlayBGMfor30();
                auto* options = OptionManager::Instance(machine());
                if (options && options->IsVibrationOn()) VibrationDevice::Of(machine()).Vibrate();
            }
            // A range rather than an exact second, so a master client that takes over late still
            // closes the room. With the defaults, a 210 second fight closes it after 135 seconds.
            if (timeToUse <= roomClosingMargin && masterInRoom && r->roomIsOpen() && net)
                net->CloseRoom();
            break;
        case TimerModeType::ENDING:
            if (masterInRoom && r->roomIsOpen() && net) net->CloseRoom();
            break;
        case TimerModeType::READY_FOR_FIGHT:
        case TimerModeType::NONE:
            break;
    }
}

void TimeController::Update() {
    RoomService* r = room();
    if (!r || !r->inRoom()) return;
    int now = CalcTimeToShow();
    // Update runs every frame, but the steps below must run once per shown second, or the 30
    // second music and vibration would repeat.
    if (now == previousTimeToShow) return;
    previousTimeToShow = now;
    LogicForEachSec(now);
    CheckTimeOver();
}

}  // namespace quillet
