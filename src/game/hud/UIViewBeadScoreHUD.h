#pragma once

#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/hud/HudTemplate.h"

namespace quillet {

/// The io mode's standing ranking at the side of the screen: the top `rowCount` characters by
/// score, the own one, allies and enemies told apart by the name's colour, points in blue. Read
/// again every `refreshInterval` seconds until the match ends; hidden in the other modes.
class UIViewBeadScoreHUD : public Component {
public:
    std::string canvasTemplate = "Bead Ranking Canvas";
    std::string rowTemplate = "Bead Ranking Row";
    int rowCount = 5;
    float rowSpacing = 28.0f;
    float refreshInterval = 0.5f;
    Color myColor{1.0f, 0.85f, 0.2f, 1.0f};
    Color allyColor{0.35f, 0.75f, 1.0f, 1.0f};
    Color enemyColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color scoreColor{0.105882354f, 0.7058824f, 0.8980392f, 1.0f};

    static void Describe(Fields<UIViewBeadScoreHUD>& f);

    /// The names shown, top first (hidden rows left out).
    std::vector<std::string> names() const;
    void UpdateScoreBoard();

    void Awake() override;
    void LateUpdate() override;

private:
    HudTemplate canvasBuilder_, rowBuilder_;
    Ref<GameObject> canvas_;
    std::vector<Ref<GameObject>> rows_;
    double sinceRefresh_ = 1e9;
};

}  // namespace quillet
