#pragma once

#include <string>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

struct BattleResult;

/// One row of a score list: rank, name and score, in the colour of whose row it is (the own
/// player gold, allies blue, enemies red).
class ListItemScore : public Component {
public:
    std::string rankText = "Rank";
    std::string nameText = "Name";
    std::string scoreText = "Score";
    std::string background = "Back";
    Color myColor{0.980f, 0.800f, 0.082f, 1.0f};
    Color allyColor{0.376f, 0.647f, 0.980f, 1.0f};
    Color enemyColor{0.973f, 0.443f, 0.443f, 1.0f};

    static void Describe(Fields<ListItemScore>& f) {
        f.add("rankText", &ListItemScore::rankText)
            .add("nameText", &ListItemScore::nameText)
            .add("scoreText", &ListItemScore::scoreText)
            .add("background", &ListItemScore::background)
            .add("myColor", &ListItemScore::myColor)
            .add("allyColor", &ListItemScore::allyColor)
            .add("enemyColor", &ListItemScore::enemyColor);
    }

    /// Fills the row from a result entry at a one-based place.
    void SetValues(int place, const BattleResult& entry);
    /// The colour the row's texts take for an entry.
    Color ColorFor(const BattleResult& entry) const;
};

}  // namespace quillet
