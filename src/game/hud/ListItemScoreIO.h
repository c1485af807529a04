#pragma once

#include <string>

#include "game/hud/ListItemScore.h"

namespace quillet {

/// A row of the io board: the name in the row's colour, the points ("12,345Pt") always in the
/// points' blue. The score sits in the value label.
class ListItemScoreIO : public ListItemScore {
public:
    static constexpr Color kPointsBlue{0.105882354f, 0.7058824f, 0.8980392f, 1.0f};

    static void Describe(Fields<ListItemScoreIO>& f) {
        DescribeRow(f);
        f.add<std::string>("scoreText", &ListItemScore::valueText);
    }

    void UpdateEntity(const std::string& name, int score, bool isMine, bool isEnemy);
};

/// A row of the io mode's side ranking: like the io board's, with its own place number in
/// white (the row's, never written).
class ListItemBeadCount : public ListItemScoreIO {
public:
    static void Describe(Fields<ListItemBeadCount>& f) {
        DescribeRow(f);
        f.add<std::string>("scoreText", &ListItemScore::valueText);
    }

    void HideValues() override;
    void UpdateEntity(const std::string& name, int score, bool isMine, bool isEnemy);
};

}  // namespace quillet
