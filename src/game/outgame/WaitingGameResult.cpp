/*
 * Turns the rows of a finished match into report arguments and keeps both as JSON in the
 * preferences. Keep computes and stores them, Load restores them without computing again, and Drop
 * removes them. All share one key, so at most one result waits and a new Keep replaces the one
 * before. The JSON names written by Keep and BattleResultJson must match those read by Load and
 * RowFrom.
 */
#include "game/outgame/WaitingGameResult.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Prefs.h"
#include "game/match/BattleResultJson.h"

namespace quillet {

using nlohmann::json;

namespace {

// Reported when the average rating comes out as 0, either because no row counted or because the
// ratings themselves average to 0.
constexpr int kDefaultElo = 1500;

// Every field is required: at() and get() throw on a missing name or a wrong type, and Load then
// drops the whole result. A field added here therefore makes results stored without it unreadable.
BattleResult RowFrom(const json& j) {
    BattleResult row;
    row.playerName = j.at("playerName").get<std::string>();
    row.isMine = j.at("isMine").get<bool>();
    row.isAlly = j.at("isAlly").get<bool>();
    row.belongsToWinnerTeam = j.at("belongsToWinnerTeam").get<bool>();
    row.belongsToLoserTeam = j.at("belongsToLoserTeam").get<bool>();
    row.belongsToLocalPlayerCharacterTeam = j.at("belongsToLocalPlayerCharacterTeam").get<bool>();
    row.kills = j.at("kills").get<int>();
    row.deaths = j.at("deaths").get<int>();
    row.assists = j.at("assists").get<int>();
    row.score = j.at("score").get<int>();
    row.elo = j.at("elo").get<int>();
    return row;
}

}  // namespace

GameReportArguments WaitingGameResult::Compute(const std::vector<BattleResult>& rows,
                                               GameplayModeType mode, bool privateRoom) {
    GameReportArguments r;
    r.playerCount = static_cast<int>(rows.size());
    const bool rumble =
        mode == GameplayModeType::F4A_DEATHMATCH || mode == GameplayModeType::F4A_IO;
    // Wider than int so that adding up many ratings cannot overflow.
    long long eloSum = 0;
    int counted = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const BattleResult& row = rows[i];
        if (row.isMine) {
            // Rows come in ranking order, so the index gives the placing: the own row at index 2
            // means rank 3.
            if (rumble) {
                r.score = row.score;
                r.rank = static_cast<int>(i) + 1;
            } else if (row.belongsToWinnerTeam) {
                // A team match has no single placing, so the outcome stands in for it: a win is 1
                // and a loss is the last place.
                r.rank = 1;
            } else if (row.belongsToLoserTeam) {
                r.rank = r.playerCount;
            } else {
                // Neither won nor lost gives the middle place: 6 players give 3, and the lower
                // bound keeps a lone player at 1 instead of 0.
                r.rank = std::max(1, r.playerCount / 2);
            }
            // The own rating must stay out of the average below.
            continue;
        }
        if (rumble || row.belongsToLocalPlayerCharacterTeam) {
            eloSum += row.elo;
            ++counted;
        }
    }
    if (!rumble) r.score = 0;
    // Integer division drops the fraction: ratings 1400 and 1501 sum to 2901 and give 1450. The
    // check on counted avoids dividing by zero when no row qualified.
    const int average = counted > 0 ? static_cast<int>(eloSum / counted) : 0;
    r.enemyElo = average == 0 ? kDefaultElo : average;
    // This tells a private room from other matches and is unrelated to gameplayMode, which is
    // stored separately.
    r.mode = privateRoom ? -1 : 1;
    return r;
}

WaitingGameResult WaitingGameResult::Keep(PrefsStore& prefs, std::vector<BattleResult> rows,
                                          GameplayModeType mode, bool privateRoom, Log& log) {
    WaitingGameResult waiting;
    waiting.arguments = Compute(rows, mode, privateRoom);
    // The rows are moved only after Compute has read them; from here on they must be read from
    // waiting.rows.
    waiting.rows = std::move(rows);
    waiting.gameplayMode = mode;
    json j = {{"gameplayMode", static_cast<int>(mode)},
              {"score", waiting.arguments.score},
              {"rank", waiting.arguments.rank},
              {"playerCount", waiting.arguments.playerCount},
              {"enemyElo", waiting.arguments.enemyElo},
              {"mode", waiting.arguments.mode},
              {"rows", json::array()}};
    for (const BattleResult& row : waiting.rows) j["rows"].push_back(BattleResultJson(row));
    prefs.SetString(kKey, j.dump());
    // A failed save is only logged, and the caller still gets the complete result to work with.
    if (auto saved = prefs.Save(); !saved.ok())
        log.Warning("WaitingGameResult.Keep: not saved on the device: " + saved.message);
    return waiting;
}

std::optional<WaitingGameResult> WaitingGameResult::Load(PrefsStore& prefs, Log& log) {
    if (!prefs.Has(kKey)) return std::nullopt;
    const std::string text = prefs.GetString(kKey);
    try {
        const json j = json::parse(text);
        WaitingGameResult waiting;
        const int mode = j.at("gameplayMode").get<int>();
        // Checked before the cast so a stored number outside the known modes is refused. F4A_IO
        // serves as the upper bound, so a mode with a higher value needs this limit raised.
        if (mode < 0 || mode > static_cast<int>(GameplayModeType::F4A_IO))
            throw std::out_of_range("gameplay mode " + std::to_string(mode));
        waiting.gameplayMode = static_cast<GameplayModeType>(mode);
        waiting.arguments.score = j.at("score").get<int>();
        waiting.arguments.rank = j.at("rank").get<int>();
        waiting.arguments.playerCount = j.at("playerCount").get<int>();
        waiting.arguments.enemyElo = j.at("enemyElo").get<int>();
        waiting.arguments.mode = j.at("mode").get<int>();
        for (const json& row : j.at("rows")) waiting.rows.push_back(RowFrom(row));
        return waiting;
    } catch (const std::exception& e) {
        log.Warning(std::string("WaitingGameResult.Load: an unreadable result is dropped: ") +
                    e.what());
        // Removed at once, otherwise the same text would fail again at each load.
        Drop(prefs, log);
        return std::nullopt;
    }
}

bool WaitingGameResult::Waiting(const PrefsStore& prefs) {
    return prefs.Has(kKey);
}

void WaitingGameResult::Drop(PrefsStore& prefs, Log& log) {
    // With nothing stored, the save is spared.
    if (!prefs.Has(kKey)) return;
    prefs.Delete(kKey);
    if (auto saved = prefs.Save(); !saved.ok())
        log.Warning("WaitingGameResult.Drop: not saved on the device: " + saved.message);
}

}  // namespace quillet
