#pragma once

#include <optional>
#include <vector>

#include "game/backend/GameReportArguments.h"
#include "game/match/BattleResult.h"
#include "game/match/MatchTypes.h"

namespace quillet {

class Log;
class PrefsStore;

/// A match result that has not reached the backend yet. It is kept in the device's store, so it
/// survives a restart until a report succeeds or the backend refuses it.
struct WaitingGameResult {
    static constexpr const char* kKey = "waiting_game_result";

    std::vector<BattleResult> rows;  ///< in ranking order
    GameplayModeType gameplayMode = GameplayModeType::UNSET;
    GameReportArguments arguments;

    /// The report's arguments from rows in ranking order. In the rumble modes and io the own
    /// placing and score count and the others' average rating; in the team mode the outcome of
    /// the own team and the average rating of its other members.
    static GameReportArguments Compute(const std::vector<BattleResult>& rows, GameplayModeType mode,
                                       bool privateRoom);

    /// Computes the arguments and keeps the result in the store (saved at once).
    static WaitingGameResult Keep(PrefsStore& prefs, std::vector<BattleResult> rows,
                                  GameplayModeType mode, bool privateRoom, Log& log);
    /// The kept result; none when there is none. An unreadable one is dropped with a warning.
    static std::optional<WaitingGameResult> Load(PrefsStore& prefs, Log& log);
    static bool Waiting(const PrefsStore& prefs);
    static void Drop(PrefsStore& prefs, Log& log);
};

}  // namespace quillet
