#pragma once

#include <string>
#include <string_view>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Fields.h"
#include "game/character/SkinApplier.h"

namespace quillet {

struct HeroModel;

/// The lobby's main screen: the top bar (avatar, nickname, level, experience on the level
/// curve, boxes and coins), the selected hero's panel (name, rank, bonus lines) next to its
/// figure in the middle, and the lobby's buttons with their red marks. Every value comes from
/// the account; every press goes to the lobby's popups or its controller. Widgets are found by
/// the paths below this object, so the layout lives in the content tree.
class UIViewOutgameMain : public Component {
public:
    // Top bar.
    std::string socialImage = "TopBar/Avatar";
    std::string socialInitialText = "TopBar/Avatar/Initial";
    /// A figure in the avatar while there is no name to take a letter from.
    std::string socialPlaceholder = "TopBar/Avatar/Silhouette";
    std::string nickNameText = "TopBar/NickName";
    std::string levelText = "TopBar/Level/Value";
    std::string expSlider = "TopBar/Exp/Fill";
    std::string expText = "TopBar/Exp/Text";
    std::string boxText = "TopBar/Boxes/Value";
    std::string coinText = "TopBar/Coins/Value";
    // Hero information.
    std::string infoPlate = "Hero/Info";
    std::string infoPlateBorder = "Hero/Info/Border";
    std::string characterNameText = "Hero/Info/Name";
    std::string characterRankText = "Hero/Info/Rank/Label";
    std::string characterRankPlate = "Hero/Info/Rank";
    std::string characterDescText = "Hero/Info/Bonuses";
    /// The panel's border and rank chip by rank: normal, rare, heroic, legendary.
    Color normalColor{0.61f, 0.64f, 0.69f, 1};
    Color rareColor{0.23f, 0.51f, 0.96f, 1};
    Color heroicColor{0.66f, 0.33f, 0.97f, 1};
    Color legendaryColor{0.98f, 0.45f, 0.09f, 1};
    /// The scene object of the hero figure (its "Body" child carries the skin applier) and the
    /// widget that turns it when dragged.
    std::string heroFigure = "Lobby Stage/Preview Hero";
    std::string heroDragArea = "Hero/Stage";
    /// Dresses the lobby's hero figure; found below `heroFigure` when not given.
    Ref<SkinApplier> skinApplier;
    // Buttons.
    std::string battleButton = "Bottom/Battle";
    std::string ioButton = "Bottom/QuickIo";
    std::string inventoryButton = "Bottom/Inventory";
    std::string shopButton = "Bottom/Shop";
    std::string alertForInventory = "Bottom/Inventory/Mark";
    std::string optionsButton = "TopBar/Options";
    std::string leaderboardButton = "Side/Leaderboard";
    std::string couponButton = "Side/Coupon";
    std::string freeCoinButton = "Side/FreeCoin";
    std::string newsButton = "Side/News";
    /// The inventory's tab the inventory button opens (0 heroes, 1 boxes), and the shop's.
    int inventoryTab = 0;
    int shopTab = 0;

    static void Describe(Fields<UIViewOutgameMain>& f) {
        f.add("normalColor", &UIViewOutgameMain::normalColor)
            .add("rareColor", &UIViewOutgameMain::rareColor)
            .add("heroicColor", &UIViewOutgameMain::heroicColor)
            .add("legendaryColor", &UIViewOutgameMain::legendaryColor)
            .add("heroFigure", &UIViewOutgameMain::heroFigure)
            .add("skinApplier", &UIViewOutgameMain::skinApplier)
            .add("inventoryTab", &UIViewOutgameMain::inventoryTab)
            .add("shopTab", &UIViewOutgameMain::shopTab);
    }

    /// The key that marks a version's news link as followed.
    static constexpr const char* kNewsClickedKey = "is_news_link_clicked_";
    /// Height of the hero panel without bonuses, and per bonus line.
    static constexpr float kInfoPlateBaseHeight = 240;
    static constexpr float kInfoPlateLineHeight = 40;

    /// The lobby's screen of the loaded scenes, or null.
    static UIViewOutgameMain* Instance(Machine& machine);

    void Start() override;

    void Refresh();
    void RefreshTopbar();
    void RefreshCharacterInfo();
    void RefreshBottombar();

    void OnBattleButton();
    void OnQuickIoButton();
    void OnFreeCoinButton();
    void OnNewsLinkButton();
    void OnInventoryButton();
    void OnShopButton();
    void OnOptionsButton();
    void OnLeaderboardButton();
    void OnCouponButton();

    /// The skin the lobby's figure wears now (empty before a hero with a skin was shown).
    const std::string& shownSkin() const { return shownSkin_; }

private:
    template <typename T>
    T* Widget(std::string_view path) const;
    void SetActive(std::string_view path, bool active);
    void Wire();
    void FindFigure();
    void On(std::string_view path, void (UIViewOutgameMain::*action)());
    bool NewsButtonShows() const;
    void ShowHero(const HeroModel& hero);
    Color RankColor(int rankIndex) const;

    bool wired_ = false;
    std::string shownSkin_;
};

}  // namespace quillet
