#pragma once

#include "game/hud/UIViewScoreList.h"

namespace quillet {

/// The deathmatch board: name, score, kills, deaths and assists of every character, by the
/// deathmatch ranking.
class UIViewScoreboardRumble : public UIViewScoreList {
public:
    UIViewScoreboardRumble() {
        listPath = "Scoreboard Canvas/Panel/Rumble/Rows";
        rowTemplate = "Score Row";
    }
    static void Describe(Fields<UIViewScoreboardRumble>& f) { DescribeList(f); }

protected:
    std::vector<CharacterScore*> Ranking() override;
    std::vector<std::string_view> PropertyKeys() const override;
    void Fill(ListItemScore& row, CharacterScore& score, const std::string& name, bool isMine,
              bool isEnemy) override;
};

}  // namespace quillet
