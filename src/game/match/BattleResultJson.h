#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "game/match/BattleResult.h"

namespace quillet {

/// A result row as a JSON object, its fields under their own names (stored, reported, logged).
nlohmann::json BattleResultJson(const BattleResult& row);
/// The rows as a JSON array, in their order.
nlohmann::json BattleResultsJson(const std::vector<BattleResult>& rows);

}  // namespace quillet
