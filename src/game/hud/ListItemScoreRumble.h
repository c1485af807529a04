#pragma once

#include <string>

#include "game/hud/ListItemScore.h"

namespace quillet {

/// A row of the deathmatch board: name, score, kills, deaths and assists, all in the row's
/// colour. The score sits in the value label.
class ListItemScoreRumble : public ListItemScore {
public:
    std::string killsText = "Kills";
    std::string deathText = "Deaths";
    std::string assistsText = "Assists";

    static void Describe(Fields<ListItemScoreRumble>& f) {
        DescribeRow(f);
        f.add<std::string>("scoreText", &ListItemScore::valueText)
            .add("killsText", &ListItemScoreRumble::killsText)
            .add("deathText", &ListItemScoreRumble::deathText)
            .add("assistsText", &ListItemScoreRumble::assistsText);
    }

    void HideValues() override;
    void UpdateEntity(const std::string& name, int score, int kills, int deaths, int assists,
                      bool isMine, bool isEnemy);
};

}  // namespace quillet
