#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "game/match/BattleResult.h"
#include "game/match/MatchTypes.h"

namespace quillet {

/// Carries the last match's result rows from the match back to the lobby, and packs the selected
/// hero's look and stat bonuses for the networked character.
class PlayerInfoManager : public Component {
public:
    /// None while no result is pending.
    std::optional<std::vector<BattleResult>> lastBattleResult;
    GameplayModeType lastBattleGameplayMode = GameplayModeType::UNSET;

    static PlayerInfoManager* Instance(Machine& machine);

    /// {"skinName": "skin_" + three-digit skin id + "_01"}, or an empty text for skin id 0.
    std::map<std::string, std::string> GetNetworkCharacterSkin() const;
    /// The selected hero's stat bonuses.
    std::map<std::string, int> GetNetworkCharacterStat() const;
    /// The skin resource name of a skin id.
    static std::string SkinName(int skinId);
};

}  // namespace quillet
