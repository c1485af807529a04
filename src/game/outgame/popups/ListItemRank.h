#pragma once

#include <string>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// One row of the leaderboard: "#" and the rank, the score and the name; the player's own row
/// stands out in gold.
class ListItemRank : public Component {
public:
    std::string rankText = "Rank";
    std::string scoreText = "Score";
    std::string nameText = "Name";
    std::string background = "Back";
    Color myBackground{255 / 255.0f, 189 / 255.0f, 58 / 255.0f, 1.0f};

    static void Describe(Fields<ListItemRank>& f) {
        f.add("rankText", &ListItemRank::rankText)
            .add("scoreText", &ListItemRank::scoreText)
            .add("nameText", &ListItemRank::nameText)
            .add("background", &ListItemRank::background);
    }

    /// `idx` is the rank shown ("" for an unknown one when negative).
    void SetRankItemValue(int idx, int score, const std::string& name, bool isMine);
    bool isMine() const { return isMine_; }

private:
    bool isMine_ = false;
};

}  // namespace quillet
