// The lobby's main screen read by its widget texts against the in-process backend.
#include <gtest/gtest.h>

#include "LobbyRig.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/character/SkinApplier.h"
#include "game/flow/MatchRequest.h"
#include "game/flow/SceneChangeManager.h"
#include "game/outgame/ExperienceCurve.h"
#include "game/outgame/HeadlessOutgameUi.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/UIViewOutgameMain.h"
#include "game/outgame/popups/UIPopupStart.h"
#include "game/presentation/DragObjectToRotate.h"
#include "game/ui/UIManager.h"

namespace quillet {
namespace {

using test::DeviceStart;
using test::LobbyRig;
using ui::UiSystem;

// Ends in a slash so that the fixture's helpers can append a path below the canvas.
constexpr const char* kCanvas = "Outgame Main Canvas/";

// Levels 1 to 5 have steps of their own, 6 to 24 take 1000 each, 25 to 34 take 2500, and from 35
// on it is 5000. Level 24 thus starts at 1750 + 18 * 1000 = 19750, and a total of 20749 is 999
// into it.
TEST(ExperienceCurve, ProgressAndStepAtTheEdgesOfEachLevelAndBand) {
    struct Case {
        int level, total, progress, step;
    } cases[] = {
        {1, 0, 0, 100},
        {1, 99, 99, 100},
        {2, 100, 0, 150},
        {3, 499, 249, 250},
        {5, 1000, 0, 750},
        {5, 1749, 749, 750},
        {6, 1750, 0, 1000},
        {6, 2900, 150, 1000},
        {24, 20749, 999, 1000},
        {25, 20750, 0, 2500},
        {34, 45749, 2499, 2500},
        {35, 45750, 0, 5000},
        {40, 71000, 250, 5000},
        // A total that does not reach the level's start shows no progress, never a negative.
        {3, 100, 0, 250},
        {25, 1750, 0, 2500},
    };
    // The expected progress is a remainder counted from the start of the band, not of the level.
    // Level 6 with 2900 is 1150 past 1750, which shows as 150 of 1000. A total below the band's
    // start, such as 1750 at level 25, gives 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " total " << c.total);
        auto p = ExperienceCurve::Of(c.level, c.total);
        EXPECT_EQ(p.progress, c.progress);
        EXPECT_EQ(p.step, c.step);
    }
    EXPECT_FLOAT_EQ(ExperienceCurve::Of(6, 2900).Fraction(), 0.15f);
}

/// The lobby signed in on a new account, the news the sign-in opened closed again.
struct LobbyMain : testing::Test {
    LobbyRig rig;
    // Shared with the machine's services, so a test can read here what a button wrote into the
    // request.
    std::shared_ptr<MatchRequest> request = std::make_shared<MatchRequest>();

    void SignIn(DeviceStart start = {}) {
        // Starts out held, so a hold found false later shows that a button released the request.
        // The hook puts it into the services while the rig starts.
        request->hold = true;
        start.beforeLobby = [this](LobbyRig& r) { r.m().services().Own<MatchRequest>(request); };
        rig.Start("phone", start);
        ASSERT_TRUE(rig.SignedIn());
        rig.m().input().PressBack();
        rig.Step(0.5);
        ASSERT_NE(screen(), nullptr);
    }
    UIViewOutgameMain* screen() { return UIViewOutgameMain::Instance(rig.m()); }
    // Writes the client's own state without asking the backend. The screen shows such a change
    // once one of its refresh methods has run.
    AccountState& account() { return rig.account().EditAccount(); }
    std::string Text(const std::string& path) {
        auto* t = UiSystem::Find<ui::Text>(rig.m(), kCanvas + path);
        // The marker keeps a missing widget apart from one whose text is empty, which the avatar
        // test expects.
        return t ? t->text : "<none>";
    }
    bool Shown(const std::string& path) {
        GameObject* o = UiSystem::FindObject(rig.m(), kCanvas + path);
        // A missing object counts as hidden too, so false alone does not tell the two apart.
        return o && o->activeInHierarchy();
    }
    bool Press(const std::string& path) { return UiSystem::Press(rig.m(), kCanvas + path); }
    /// The owned hero the account shows, given these bonuses, rank and skin.
    void Select(std::map<std::string, int> bonuses, const std::string& rank, int skin = 2) {
        HeroModel* hero = nullptr;
        // The loop runs on after a match, so with several owned heroes the last one in the list is
        // used.
        for (auto& h : account().heroList)
            if (h.isPossessed) hero = &h;
        ASSERT_NE(hero, nullptr);
        hero->bonusList = std::move(bonuses);
        hero->rank = rank;
        hero->skinID = skin;
        // The selection comes before the refresh, because the panel and the figure are drawn from
        // the selected hero.
        account().SetSelectedHero(hero->heroID);
        screen()->RefreshCharacterInfo();
    }
};

TEST_F(LobbyMain, TheExperienceTextFollowsTheCurveAndSaysMaxFromTheMaximumLevel) {
    SignIn();
    struct Case {
        int level, total, maxLevel;
        const char* text;
        float bar;
    } cases[] = {
        {6, 2900, 30, "(150/1000)", 0.15f},
        {25, 20750, 30, "(0/2500)", 0.0f},
        {29, 31750, 30, "(1000/2500)", 0.4f},
        {30, 31750, 30, "Max", 0.4f},  // the bar still shows the progress
        {31, 34250, 30, "Max", 0.4f},
    };
    // Levels 29 and 30 share the total 31750, which is 11000 past 20750 and leaves 1000 of 2500, a
    // bar of 0.4. Just the text changes to Max at level 30. Level 31 shows that it stays so above
    // the maximum.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        account().level = c.level;
        account().exp = c.total;
        account().maxLevel = c.maxLevel;
        screen()->RefreshTopbar();
        EXPECT_EQ(Text("TopBar/Level/Value"), std::to_string(c.level));
        EXPECT_EQ(Text("TopBar/Exp/Text"), c.text);
        EXPECT_FLOAT_EQ(
            UiSystem::Find<ui::Image>(rig.m(), "Outgame Main Canvas/TopBar/Exp/Fill")->fillAmount,
            c.bar);
    }
}

TEST_F(LobbyMain, BalancesAndNameShowWhatTheBackendAnswered) {
    SignIn();
    EXPECT_EQ(Text("TopBar/NickName"), account().NickNameWithoutTail());
    // The avatar shows the name's first letter, and a figure while there is no name yet.
    const std::string name = account().nickName;
    account().nickName = "Mina#0042";
    screen()->RefreshTopbar();
    EXPECT_EQ(Text("TopBar/Avatar/Initial"), "M");
    EXPECT_FALSE(Shown("TopBar/Avatar/Silhouette"));
    account().nickName.clear();
    screen()->RefreshTopbar();
    EXPECT_EQ(Text("TopBar/Avatar/Initial"), "");
    EXPECT_TRUE(Shown("TopBar/Avatar/Silhouette"));
    account().nickName = name;
    screen()->RefreshTopbar();
    // Grants the difference, so the balance lands on exactly 1234567: an account with 300 coins
    // receives 1234267.
    rig.admin().Grant(account().playerId, "CO", 1234567 - account().coin);
    // Nothing changes on screen before the backend's answer arrives.
    const std::string before = Text("TopBar/Coins/Value");
    screen()->Refresh();
    EXPECT_EQ(Text("TopBar/Coins/Value"), before);
    rig.lobby().RefreshForApplicationRefocused();
    // Waiting for the text instead of the account covers the answer, the redraw and the thousands
    // separators in one go.
    ASSERT_TRUE(rig.StepUntil([&] { return Text("TopBar/Coins/Value") == "1,234,567"; }));

    // A purchase takes the coins and brings the boxes, both as the backend counts them.
    const int boxes = account().box;
    rig.lobby().PurchaseItem("bundle_box_005");
    ASSERT_TRUE(rig.Press("OK"));
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Busy() && rig.Alert(); }));
    EXPECT_GE(account().box, boxes + 5);
    EXPECT_LT(account().coin, 1234567);
    EXPECT_EQ(Text("TopBar/Boxes/Value"), std::to_string(account().box));
    // The expected text is cut from the digits: 1230567 becomes 1, 230 and 567. This needs seven
    // to nine digits, and the large grant leaves more than a million after the purchase.
    const std::string coins = std::to_string(account().coin);
    EXPECT_EQ(Text("TopBar/Coins/Value"), coins.substr(0, coins.size() - 6) + "," +
                                              coins.substr(coins.size() - 6, 3) + "," +
                                              coins.substr(coins.size() - 3));
}

TEST_F(LobbyMain, TheHeroPanelGrowsByItsBonusLinesAndTakesItsRanksColour) {
    SignIn();
    Localisation& texts = rig.m().localisation();
    struct Case {
        std::map<std::string, int> bonuses;
        float height;
    } cases[] = {
        {{}, 240},
        {{{"bonus_hp", 10}}, 280},
        {{{"bonus_attack", 5}, {"bonus_speed", 7}, {"bonus_heal", 10}}, 360},
    };
    // The plate is 240 high without bonuses and gains 40 per line, so three lines make 240 + 3 *
    // 40 = 360. The width stays at 340.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Select(c.bonuses, "hero_rare");
        auto* plate = UiSystem::Find<ui::Widget>(rig.m(), "Outgame Main Canvas/Hero/Info");
        EXPECT_FLOAT_EQ(plate->size.y, c.height);
        EXPECT_FLOAT_EQ(plate->size.x, 340);
        std::string lines;
        // A std::map iterates in key order, so the lines come as attack, heal, speed however the
        // case lists them.
        for (const auto& [name, value] : c.bonuses)
            lines += "\xE2\x97\x8E " + texts.Format("Bonus." + name, {value}) + "\n";
        EXPECT_EQ(Text("Hero/Info/Bonuses"), lines);
    }
    // The loop builds its expectation with the same texts as the screen; this literal, for the
    // last case, also pins the wording and the order.
    EXPECT_EQ(Text("Hero/Info/Bonuses"),
              "\xE2\x97\x8E Attack +5%\n\xE2\x97\x8E Healing +10%\n\xE2\x97\x8E Speed +7%\n");

    // Both lambdas look their widget up at each use, so no pointer is kept across the redraws that
    // Select causes.
    auto chip = [&] {
        return UiSystem::Find<ui::Image>(rig.m(), "Outgame Main Canvas/Hero/Info/Rank");
    };
    auto rank = [&] {
        return UiSystem::Find<ui::Text>(rig.m(), "Outgame Main Canvas/Hero/Info/Rank/Label");
    };
    const std::pair<const char*, Color> ranks[] = {{"hero_normal", screen()->normalColor},
                                                   {"hero_rare", screen()->rareColor},
                                                   {"hero_heroic", screen()->heroicColor},
                                                   {"hero_legendary", screen()->legendaryColor}};
    // The colours come from the screen's own fields, so this checks which field a rank picks.
    // hero_legendary has to stay last, because the unknown rank below is expected to keep its
    // look.
    for (auto [name, colour] : ranks) {
        Select({}, name);
        EXPECT_EQ(chip()->color, colour) << name;
        EXPECT_EQ(rank()->localisationKey, std::string("Hero.Rank.") + name);
    }
    // A rank the screen does not know leaves the panel as the last known one drew it.
    Select({}, "hero_mythic");
    EXPECT_EQ(chip()->color, screen()->legendaryColor);
    EXPECT_EQ(rank()->localisationKey, "Hero.Rank.hero_legendary");
    EXPECT_EQ(Text("Hero/Info/Name"), texts.Get("Hero." + account().SelectedHero()->heroID));
}

TEST_F(LobbyMain, TheFigureWearsTheSelectedHerosSkinAndTurnsByDragging) {
    SignIn();
    Select({}, "hero_normal", 7);
    // The skin number is padded to three digits in the name, so 7 becomes 007.
    EXPECT_EQ(screen()->shownSkin(), "skin_007_01");
    ASSERT_TRUE(screen()->skinApplier);
    EXPECT_EQ(screen()->skinApplier->skinName, "skin_007_01");
    // Skin 0 keeps what the figure wears.
    Select({}, "hero_normal", 0);
    EXPECT_EQ(screen()->skinApplier->skinName, "skin_007_01");
    auto* drag = UiSystem::Find<DragObjectToRotate>(rig.m(), "Outgame Main Canvas/Hero/Stage");
    ASSERT_NE(drag, nullptr);
    // No drag is made here. The check is that the stage's drag component is wired to the preview
    // figure.
    ASSERT_TRUE(drag->targetTransform);
    EXPECT_EQ(drag->targetTransform->gameObject().name(), "Preview Hero");
}

TEST_F(LobbyMain, RedMarksAndTheButtonsThatComeAndGo) {
    SignIn();
    // The inventory's mark: a box, or a new hero.
    for (auto [boxes, anyNew, shows] :
         {std::tuple{0, false, false}, std::tuple{1, false, true}, std::tuple{0, true, true}}) {
        account().box = boxes;
        // Clearing the flag on the whole list keeps one case from leaking into the next; a single
        // new hero is then enough for the mark.
        for (auto& h : account().heroList) h.isNew = false;
        if (anyNew) account().heroList.back().isNew = true;
        screen()->RefreshBottombar();
        EXPECT_EQ(Shown("Bottom/Inventory/Mark"), shows) << boxes << anyNew;
    }
    // Free coins: only with a ticket and an advert ready.
    account().adTicket = 0;
    // One condition changes at a time: no ticket, then two tickets with an advert ready, then the
    // tickets kept and the advert gone.
    screen()->RefreshCharacterInfo();
    EXPECT_FALSE(Shown("Side/FreeCoin"));
    account().adTicket = 2;
    screen()->RefreshCharacterInfo();
    EXPECT_TRUE(Shown("Side/FreeCoin"));
    rig.adverts().SetMode(ads::HouseAdvertMode::NotReady);
    screen()->RefreshCharacterInfo();
    EXPECT_FALSE(Shown("Side/FreeCoin"));

    // News: a version, every fourth scene change, until its link was followed.
    account().newsVersion = 3;
    auto& scenes = *SceneChangeManager::Instance(rig.m());
    for (auto [changes, shows] : {std::pair{2, false}, std::pair{4, true}, std::pair{8, true}}) {
        // The count is set directly instead of changing scenes: 2 is no multiple of four and hides
        // the button, 4 and 8 show it.
        scenes.numberOfSceneChanges = changes;
        screen()->RefreshCharacterInfo();
        EXPECT_EQ(Shown("Side/News"), shows) << changes;
    }
    ASSERT_TRUE(Press("Side/News"));
    EXPECT_FALSE(Shown("Side/News"));
    // The button hides at once, without a refresh, and the click is stored under a key that
    // carries the news version, here 3.
    EXPECT_EQ(rig.m().prefs().GetInt("is_news_link_clicked_3"), 1);
    // The scene count is still 8, which showed the button before, so the stored click is what
    // hides it now.
    screen()->RefreshCharacterInfo();
    EXPECT_FALSE(Shown("Side/News"));
    account().newsVersion = -1;
    // With the click mark removed and the count still at 8, the version of -1 alone has to keep
    // the button hidden.
    rig.m().prefs().Delete("is_news_link_clicked_3");
    screen()->RefreshCharacterInfo();
    EXPECT_FALSE(Shown("Side/News"));
}

TEST_F(LobbyMain, TheButtonsOpenTheirPopupsAndTheBattleButtonPlaysAtOnceUnderReview) {
    SignIn();
    ASSERT_TRUE(Press("Bottom/Battle"));
    EXPECT_TRUE(UIManager::FindPopup<UIPopupStart>(rig.m())->isOpen());
    // Opening the popup must not start a match yet, so the request is still held.
    EXPECT_TRUE(request->hold);
    rig.m().input().PressBack();
    rig.Step(0.5);

    ASSERT_TRUE(Press("Bottom/Inventory"));
    const nlohmann::json* values = rig.screen().PopupValues(LobbyPopup::Inventory);
    ASSERT_NE(values, nullptr);
    // The fallback of -1 makes a missing tab fail the check instead of passing for the first tab.
    EXPECT_EQ(values->value("tab", -1), 0);
    ASSERT_TRUE(Press("Bottom/Shop"));
    EXPECT_NE(rig.screen().PopupValues(LobbyPopup::Shop), nullptr);
    rig.m().input().PressBack();
    rig.Step(0.5);

    account().isInReview = true;
    ASSERT_TRUE(Press("Bottom/Battle"));
    // Under review the same button releases the request directly, with no mode and no private room
    // set, and the start popup stays closed.
    EXPECT_FALSE(request->hold);
    EXPECT_EQ(request->mode, GameplayModeType::UNSET);
    EXPECT_TRUE(request->privateRoom.empty());
    EXPECT_FALSE(UIManager::FindPopup<UIPopupStart>(rig.m())->isOpen());
}

TEST_F(LobbyMain, TheIoButtonStartsPublicIoMatchmaking) {
    SignIn();
    ASSERT_TRUE(Press("Bottom/QuickIo"));
    // SignIn left the request held, so the press must have released it. An empty room name and
    // create being false are what make the matchmaking public.
    EXPECT_FALSE(request->hold);
    EXPECT_EQ(request->mode, GameplayModeType::F4A_IO);
    EXPECT_TRUE(request->privateRoom.empty());
    EXPECT_FALSE(request->create);
}

}  // namespace
}  // namespace quillet
