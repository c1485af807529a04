#pragma once

#include "game/hud/UIViewScoreList.h"

namespace quillet {

/// The io board: name and points of every character, by the io ranking.
class UIViewScoreboardIO : public UIViewScoreList {
public:
    UIViewScoreboardIO() {
        listPath = "Scoreboard Canvas/Panel/IO/Rows";
        rowTemplate = "Score Row IO";
    }
    static void Describe(Fields<UIViewScoreboardIO>& f) { DescribeList(f); }

protected:
    std::vector<CharacterScore*> Ranking() override;
    std::vector<std::string_view> PropertyKeys() const override;
    void Fill(ListItemScore& row, CharacterScore& score, const std::string& name, bool isMine,
              bool isEnemy) override;
};

}  // namespace quillet
