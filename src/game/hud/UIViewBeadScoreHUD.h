#pragma once

#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "game/hud/HudTemplate.h"
#include "game/hud/UIViewScoreList.h"

namespace quillet {

/// The io mode's standing ranking at the side of the screen: the top rows of the io ranking,
/// the own character, allies and enemies told apart by the name's colour, points in blue.
/// Hidden in the other modes.
class UIViewBeadScoreHUD : public UIViewScoreList {
public:
    std::string canvasTemplate = "Bead Ranking Canvas";

    UIViewBeadScoreHUD() {
        listPath = "Bead Ranking Canvas/Panel/Rows";
        rowTemplate = "Bead Ranking Row";
        rowCount = 5;
        rowSpacing = 28.0f;
    }
    static void Describe(Fields<UIViewBeadScoreHUD>& f) {
        DescribeList(f);
        f.add("canvasTemplate", &UIViewBeadScoreHUD::canvasTemplate);
    }

    /// The names shown, top first (hidden rows left out).
    std::vector<std::string> names() const;

    void Awake() override;
    void LateUpdate() override;

protected:
    std::vector<CharacterScore*> Ranking() override;
    std::vector<std::string_view> PropertyKeys() const override;
    void Fill(ListItemScore& row, CharacterScore& score, const std::string& name, bool isMine,
              bool isEnemy) override;

private:
    HudTemplate canvasBuilder_;
    Ref<GameObject> canvas_;
};

}  // namespace quillet
