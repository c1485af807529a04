#pragma once

#include <string>
#include <vector>

#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "game/hud/HudTemplate.h"

namespace quillet {

/// The end-of-match banner on "Win Lose Canvas", once per match when the fight ends: victory,
/// defeat or draw in the team match, the place (first, second, third, any lower) in the others.
/// It shows for `showTime` seconds, then fades away over `fadeTime`.
class UIViewWinLose : public Component {
public:
    static constexpr const char* kCanvasName = "Win Lose Canvas";

    std::string canvasTemplate = "Win Lose Canvas";
    std::vector<std::string> itemsForWin{"Banner/Win"};
    std::vector<std::string> itemsForLose{"Banner/Lose"};
    std::vector<std::string> itemsForDraw{"Banner/Draw"};
    std::vector<std::string> itemsFor1{"Banner/First"};
    std::vector<std::string> itemsFor2{"Banner/Second"};
    std::vector<std::string> itemsFor3{"Banner/Third"};
    std::vector<std::string> itemsFor4{"Banner/Lower"};
    float showTime = 2.0f;
    float fadeTime = 1.0f;

    static void Describe(Fields<UIViewWinLose>& f);

    bool showing() const;
    bool shownOnce() const { return isEndingMenuShown_; }
    /// The banner's alpha now.
    float alpha() const;
    /// The paths of the items active now.
    std::vector<std::string> activeItems() const;

    void ShowWinLoseDrawImages();
    void Show1234Images();

    void Awake() override;
    void Update() override;

private:
    void Activate(const std::vector<std::string>& items);
    Routine HideThisAfterCrossFade();
    void SetAlpha(float alpha);

    HudTemplate canvasBuilder_;
    Ref<GameObject> canvas_;
    bool isEndingMenuShown_ = false;
};

}  // namespace quillet
