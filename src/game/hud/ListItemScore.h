#pragma once

#include <string>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

struct BattleResult;

/// One row of a score list: a name and a value, both in the colour of whose row it is (the own
/// character, an ally, an enemy). The boards' richer rows are built on it; the lobby's result
/// popup uses it as it is, with the place and a tinted back.
class ListItemScore : public Component {
public:
    std::string nameText = "Name";
    std::string valueText = "Score";
    /// The lobby's result rows: the place, written by SetValues, and the back it tints.
    std::string rankText = "Rank";
    std::string background = "Back";
    Color myColor{0.980f, 0.800f, 0.082f, 1.0f};
    Color allyColor{0.376f, 0.647f, 0.980f, 1.0f};
    Color enemyColor{0.973f, 0.443f, 0.443f, 1.0f};

    template <typename T>
    static void DescribeRow(Fields<T>& f) {
        f.template add<std::string>("nameText", &ListItemScore::nameText)
            .template add<std::string>("valueText", &ListItemScore::valueText)
            .template add<std::string>("rankText", &ListItemScore::rankText)
            .template add<std::string>("background", &ListItemScore::background)
            .template add<Color>("myColor", &ListItemScore::myColor)
            .template add<Color>("allyColor", &ListItemScore::allyColor)
            .template add<Color>("enemyColor", &ListItemScore::enemyColor);
    }
    static void Describe(Fields<ListItemScore>& f) { DescribeRow(f); }

    /// The colour of a row: the own one, else an enemy's, else an ally's.
    Color RowColor(bool isMine, bool isEnemy) const;
    /// Makes every label of the row fully transparent.
    virtual void HideValues();
    /// Name and value (a plain whole number) in the row's colour.
    void UpdateEntity(const std::string& name, int value, bool isMine, bool isEnemy);

    /// The lobby's result row: the entry at a one-based place, with the own row's back tinted.
    void SetValues(int place, const BattleResult& entry);

protected:
    /// Writes a label of the row; names from outside are cut to the label's width.
    void SetLabel(const std::string& path, const std::string& value, const Color& colour,
                  bool fitted = false);
    void HideLabel(const std::string& path);
};

}  // namespace quillet
