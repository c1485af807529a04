// The hero collection, the shop and the box opening, read by widget texts and pressed by name
// against the in-process backend.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "LobbyRig.h"
#include "SignInQuestion.h"
#include "app/common/BackendChoice.h"
#include "engine/DataPaths.h"
#include "engine/TextFormat.h"
#include "engine/ui/Button.h"
#include "engine/ui/Picture.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/GameComponents.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/character/CharacterState.h"
#include "game/character/SkinApplier.h"
#include "game/flow/MatchRequest.h"
#include "game/outgame/HeroTexts.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/OutgameUi.h"
#include "game/outgame/popups/ListItemBox.h"
#include "game/outgame/popups/ListItemHero.h"
#include "game/outgame/popups/UIPopupBoxOpen.h"
#include "game/outgame/popups/UIPopupInventory.h"
#include "game/outgame/popups/UIPopupShop.h"
#include "game/presentation/UIViewHouseAdvert.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopupAlert.h"
#include "server/backend/AdminCommands.h"
#include "server/backend/TimeFormat.h"
#include "server/backend/inprocess/InProcessBackend.h"
#include "support/TestWorld.h"

namespace quillet {
namespace {

using test::LobbyRig;
using ui::UiSystem;

// The three prefixes end in a slash, so a widget's path is appended directly.
constexpr const char* kInventory = "Popup Canvas/Inventory Popup/";
constexpr const char* kShop = "Popup Canvas/Shop Popup/";
constexpr const char* kBoxOpen = "Popup Canvas/Box Open Popup/";

std::string Text(Machine& m, const std::string& path) {
    auto* t = UiSystem::Find<ui::Text>(m, path);
    return t ? t->text : "<none>";
}

// Asks for activeInHierarchy, so a widget under a hidden parent counts as hidden. A path that
// finds nothing also gives false.
bool Shown(Machine& m, const std::string& path) {
    GameObject* o = UiSystem::FindObject(m, path);
    return o && o->activeInHierarchy();
}

// Returns void because gtest's ASSERT macros need that. A failed ASSERT ends this helper, not the
// test that called it.
void SignedIn(LobbyRig& rig, int extraCoins = 0) {
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    if (extraCoins > 0) {
        // The grant goes to the backend, so the client's own account learns of it through the
        // GetInventory call that follows. Either callback ends the wait.
        rig.admin().Grant(rig.account().Account().playerId, "CO", extraCoins);
        bool done = false;
        rig.account().GetInventory([&] { done = true; }, [&] { done = true; });
        ASSERT_TRUE(rig.StepUntil([&] { return done; }));
    }
    rig.m().input().PressBack();  // the news the sign-in opened
    rig.Step(0.5);
}

// Builds a hero with just the fields that the card's order, texts and buttons are checked against.
HeroModel MakeHero(const std::string& id, int price, bool owned, bool hidden,
                   std::map<std::string, int> bonuses = {}, const std::string& rank = "hero_rare") {
    HeroModel h;
    h.heroID = id;
    h.price = price;
    h.isPossessed = owned;
    h.isHidden = hidden;
    h.bonusList = std::move(bonuses);
    h.rank = rank;
    // Fixed for all fixture heroes; the thumbnail check further down expects thumb_004_01 because
    // of it.
    h.skinID = 4;
    return h;
}

// Fills the account with a hand-made hero list, opens the collection and compares the cards with
// an order worked out here, then checks texts, buttons and a second opening.
TEST(Collection, CardsComeMostExpensiveFirstOwnedBeforeOthersAndHiddenOnlyWhenOwned) {
    LobbyRig rig;
    SignedIn(rig);
    Machine& m = rig.m();
    Localisation& texts = m.localisation();
    // The selected hero stays in the list; the others are a small fixture of their own.
    std::vector<HeroModel> heroes{
        MakeHero("hero_cheap_owned", 1000, true, false, {{"bonus_hp", 10}}, "hero_normal"),
        MakeHero("hero_dear_other", 9000, false, false, {}, "hero_legendary"),
        MakeHero("hero_mid_owned", 3000, true, false, {{"bonus_attack", 5}, {"bonus_speed", 5}}),
        MakeHero("hero_mid_hidden_owned", 3000, true, true, {}, "hero_heroic"),
        MakeHero("hero_dearest_hidden_other", 20000, false, true),
        MakeHero("hero_mid_other", 3000, false, false),
    };
    // Copied out before heroList is replaced below, since the selected hero comes from that very
    // account.
    heroes.push_back(*rig.account().Account().SelectedHero());
    const std::string selected = heroes.back().heroID;
    const int selectedPrice = heroes.back().price;
    rig.account().EditAccount().heroList = heroes;
    // Selects the same hero again now that the list is a new one.
    rig.account().SetSelectedHero(selected);

    auto* inventory = UIManager::FindPopup<UIPopupInventory>(m);
    ASSERT_NE(inventory, nullptr);
    OutgameUi::Instance(m)->OpenPopup(LobbyPopup::Inventory, {{"tab", 0}});
    rig.Step(0.3);
    std::vector<std::string> order;
    for (ListItemHero* card : inventory->Cards()) order.push_back(card->referencedHero.heroID);
    std::vector<std::string> owned{"hero_mid_owned", "hero_mid_hidden_owned", "hero_cheap_owned"};
    // The selected hero's price comes from the backend's data, so its place is computed: before
    // the first owned hero that costs less. At 2000 it would land between 3000 and 1000; at 3000
    // it goes after both equal ones, as it was added to the list last; below 1000 it goes to the
    // end.
    owned.insert(std::find_if(owned.begin(), owned.end(),
                              [&](const std::string& id) {
                                  // The search cannot miss, because the ids in owned are all taken
                                  // from the fixture above.
                                  auto h = std::find_if(heroes.begin(), heroes.end(),
                                                        [&](auto& x) { return x.heroID == id; });
                                  return h->price < selectedPrice;
                              }),
                 selected);
    std::vector<std::string> expected = owned;
    // Unowned heroes follow, again dearest first, 9000 before 3000.
    expected.push_back("hero_dear_other");
    expected.push_back("hero_mid_other");
    EXPECT_EQ(order, expected);

    const std::string card = std::string(kInventory) + "Panel/Heroes/List/";
    // A hidden hero can be seen once it is owned, and its rank label then carries the extra note.
    EXPECT_EQ(Text(m, card + "hero_mid_hidden_owned/Rank/Label"),
              texts.Get("Hero.Rank.hero_heroic") + " (Not Released)");
    EXPECT_EQ(Text(m, card + "hero_mid_owned/Rank/Label"), texts.Get("Hero.Rank.hero_rare"));
    // One bullet line per bonus, each ended by a newline. The bonuses sit in a std::map, so attack
    // comes before speed by key order.
    EXPECT_EQ(Text(m, card + "hero_mid_owned/Desc"),
              std::string(HeroTexts::kBullet) + texts.Format("Bonus.bonus_attack", {5}) + "\n" +
                  HeroTexts::kBullet + texts.Format("Bonus.bonus_speed", {5}) + "\n");
    // Without bonuses there is a single bullet line and no newline at its end.
    EXPECT_EQ(Text(m, card + "hero_dear_other/Desc"), HeroTexts::kBullet + texts.Get("Bonus.None"));
    EXPECT_EQ(Text(m, card + "hero_dear_other/Unlock/Price"),
              texts.Format("UI.Shop.Coin", {"9,000"}));
    // Skin 4 is padded to three digits in the picture's name.
    EXPECT_EQ(UiSystem::Find<ui::Picture>(m, card + "hero_dear_other/Thumbnail")->picture,
              "Thumbs/thumb_004_01");

    // One state per card: selected, select, or unlock.
    struct State {
        std::string hero;
        bool selected, select, unlock;
    } states[] = {{selected, true, false, false},
                  {"hero_cheap_owned", false, true, false},
                  {"hero_mid_other", false, false, true}};
    // Checks all three widgets for each hero, so a card that showed two of them at once would
    // fail.
    for (const State& s : states) {
        SCOPED_TRACE(s.hero);
        EXPECT_EQ(Shown(m, card + s.hero + "/Selected"), s.selected);
        EXPECT_EQ(Shown(m, card + s.hero + "/Select"), s.select);
        EXPECT_EQ(Shown(m, card + s.hero + "/Unlock"), s.unlock);
    }

    // Reopening rebuilds the row: every hero once.
    inventory->Close();
    rig.Step(0.3);
    OutgameUi::Instance(m)->OpenPopup(LobbyPopup::Inventory, {{"tab", 1}});
    rig.Step(0.3);
    // Six cards: four owned and two unowned. Had the second opening added to the old row, there
    // would be twelve. The cards are built even though the box tab is in front and the hero panel
    // is hidden.
    EXPECT_EQ(inventory->Cards().size(), expected.size());
    EXPECT_TRUE(Shown(m, std::string(kInventory) + "Panel/Boxes/Open"));
    EXPECT_FALSE(Shown(m, std::string(kInventory) + "Panel/Heroes"));
}

TEST(Collection, SelectingACardMakesItTheHeroAndClearsItsNewMark) {
    LobbyRig rig;
    SignedIn(rig);
    Machine& m = rig.m();
    // A reference into the account, so the edits to the hero found below are what the popup reads
    // when it opens.
    auto& heroes = rig.account().EditAccount().heroList;
    // Skips the selected hero, whose card has no select button showing, and hidden ones.
    auto other = std::find_if(heroes.begin(), heroes.end(), [&](const HeroModel& h) {
        return h.heroID != rig.account().Account().SelectedHero()->heroID && !h.isHidden;
    });
    ASSERT_NE(other, heroes.end());
    other->isPossessed = true;  // as a box would have left it
    other->isNew = true;
    const std::string id = other->heroID;
    OutgameUi::Instance(m)->OpenPopup(LobbyPopup::Inventory, {{"tab", 0}});
    rig.Step(0.3);
    const std::string card = std::string(kInventory) + "Panel/Heroes/List/" + id;
    EXPECT_TRUE(Shown(m, card + "/New"));
    // The tab carries a mark of its own while a hero in the list is new.
    EXPECT_TRUE(Shown(m, std::string(kInventory) + "Panel/Tabs/Heroes/Mark"));
    // No step follows the press, so the selection, the stored preference, the buttons and both
    // marks must change within the press itself.
    ASSERT_TRUE(UiSystem::Press(m, card + "/Select"));
    EXPECT_EQ(rig.account().Account().SelectedHero()->heroID, id);
    // The choice is also written to the device's preferences, under the key the lobby controller
    // defines.
    EXPECT_EQ(m.prefs().GetString(OutgameController::kSelectedHeroKey), id);
    EXPECT_TRUE(Shown(m, card + "/Selected"));
    EXPECT_FALSE(Shown(m, card + "/Select"));
    EXPECT_FALSE(Shown(m, card + "/New"));
    EXPECT_FALSE(Shown(m, std::string(kInventory) + "Panel/Tabs/Heroes/Mark"));
}

TEST(Shop, BundleCardsNameTheirBoxesAndAReopenedShopHasEachOnce) {
    LobbyRig rig;
    SignedIn(rig);
    Machine& m = rig.m();
    Localisation& texts = m.localisation();
    auto* shop = UIManager::FindPopup<UIPopupShop>(m);
    ASSERT_NE(shop, nullptr);
    // Opens and closes twice, then once more below. If old cards were kept, the count would
    // already exceed the number of bundles in the second round.
    for (int round = 0; round < 2; ++round) {
        OutgameUi::Instance(m)->OpenPopup(LobbyPopup::Shop, {{"tab", 0}});
        rig.Step(0.3);
        EXPECT_EQ(shop->Cards().size(), rig.account().Account().boxBundleList.size());
        shop->Close();
        rig.Step(0.3);
    }
    OutgameUi::Instance(m)->OpenPopup(LobbyPopup::Shop, {{"tab", 0}});
    rig.Step(0.3);
    // Card names and the shown number count from 1, so "Bundle 3" is the third card and reads
    // "#3".
    const std::string third = std::string(kShop) + "Panel/Boxes/List/Bundle 3/";
    EXPECT_EQ(Text(m, third + "Name"), texts.Get("UI.Shop.Boxpack") + " #3");

    // The description by bonus boxes, on one card filled in turn.
    ListItemBox* card = shop->Cards().front();
    // The number given includes the bonus, and the text splits it: 12 with 2 bonus reads as 10 and
    // 2. With a bonus the singular wording depends on the bonus count, as in 4 and 1; without one
    // it depends on the number of boxes.
    struct Case {
        int giving, bonus;
        std::string text;
    } cases[] = {
        {5, 1, texts.Format("UI.Shop.Box.Bonus.Singular", {4, 1})},
        {12, 2, texts.Format("UI.Shop.Box.Bonus", {10, 2})},
        {3, 0, texts.Format("UI.Shop.Box", {3})},
        {1, 0, texts.Format("UI.Shop.Box.Singular", {1})},
    };
    const std::string first = std::string(kShop) + "Panel/Boxes/List/Bundle 1/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.giving);
        // Refills the first card in place, keeping number 1 and thus its path. The texts are read
        // straight afterwards, without a step.
        card->UpdateEntity(1, "bundle_x", c.giving, c.bonus, 12345);
        EXPECT_EQ(Text(m, first + "Desc"), c.text);
        // The amount on the picture is the full number, bonus included: "x 5" for 4 and 1.
        EXPECT_EQ(Text(m, first + "Picture/Amount"), "x " + std::to_string(c.giving));
        EXPECT_EQ(Text(m, first + "Buy/Price"), texts.Format("UI.Shop.Coin", {"12,345"}));
    }
}

// Opens the result popup twice with given values, without buying or drawing a box, then once
// without any values.
TEST(BoxOpening, ADuplicateShowsItsCoinsAndANewHeroDoesNot) {
    LobbyRig rig;
    SignedIn(rig);
    Machine& m = rig.m();
    Localisation& texts = m.localisation();
    auto* popup = UIManager::FindPopup<UIPopupBoxOpen>(m);
    ASSERT_NE(popup, nullptr);
    // The same hero serves both cases, so the isNew flag alone makes the difference.
    const HeroModel hero = *rig.account().Account().SelectedHero();
    struct Case {
        bool isNew;
        const char* info;
    } cases[] = {{false, "UI.Message.character_possessed"}, {true, "UI.Message.character_new"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        // The 1500 coins are passed for a new hero too, which shows that the compensation is
        // hidden because of the flag and not for lack of an amount.
        popup->OpenWithValues(hero, c.isNew, 1500);
        // Long enough for the card's growth to end, which the scale check below depends on.
        rig.Step(1.0);
        EXPECT_EQ(Text(m, std::string(kBoxOpen) + "Panel/Info"), texts.Get(c.info));
        EXPECT_EQ(Shown(m, std::string(kBoxOpen) + "Panel/Compensation"), !c.isNew);
        if (!c.isNew) {
            EXPECT_EQ(Text(m, std::string(kBoxOpen) + "Panel/Compensation/Amount"),
                      texts.Format("UI.Message.coin_compensation", {"1,500"}));
        }
        // The card shows the hero without its buttons, fully grown.
        const std::string card = std::string(kBoxOpen) + "Panel/Card Slot/Hero/";
        EXPECT_EQ(Text(m, card + "Name"), texts.Get("Hero." + hero.heroID));
        EXPECT_FALSE(Shown(m, card + "Selected"));
        EXPECT_FALSE(Shown(m, card + "Select"));
        EXPECT_FALSE(Shown(m, card + "Unlock"));
        EXPECT_FLOAT_EQ(UiSystem::FindObject(m, std::string(kBoxOpen) + "Panel/Card Slot")
                            ->transform()
                            .localScale()
                            .x,
                        1.0f);
        // The popup must close here, because the next round opens the same instance again.
        ASSERT_TRUE(UiSystem::Press(m, std::string(kBoxOpen) + "Panel/OK"));
        rig.Step(0.5);
        EXPECT_FALSE(popup->isOpen());
    }
    // Opening it plainly gives it no hero to show, so it logs a message and stays closed.
    popup->Open();
    EXPECT_TRUE(m.log().Contains("UIPopupBoxOpen shouldn't be open without parameters"));
    EXPECT_FALSE(popup->isOpen());
}

/// A new account on a device with a room server: from the shop to the match.
struct CollectionPath : testing::Test {
    // Declared before world and so destroyed after it: the machines are attached to this backend
    // by reference.
    std::unique_ptr<backendd::InProcessServer> backend;
    std::unique_ptr<test::TestWorld> world;
    // Shared with the machine through its services, so what the test changes here later is seen by
    // the running game.
    std::shared_ptr<MatchRequest> request = std::make_shared<MatchRequest>();
    std::filesystem::path data;

    void SetUp() override {
        backendd::InProcessServerConfig config;
        // This seed's first box draws a hero other than the starting one.
        config.randomSeed = 5;
        auto created = backendd::InProcessServer::Create(config);
        // Create gives a variant; std::get would throw if it did not hold a server, so this is
        // checked first.
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<backendd::InProcessServer>>(created));
        backend = std::move(std::get<std::unique_ptr<backendd::InProcessServer>>(created));
        // The process id keeps test processes that run side by side out of each other's data.
        // TearDown deletes the folder.
        data = std::filesystem::temp_directory_path() /
               ("quillet-collection-test-" + std::to_string(::getpid()));
        // Keeps the device in the lobby until the test has bought and chosen its hero and clears
        // the flag.
        request->hold = true;
        request->startDelay = 0.1f;
        test::TestWorld::Options o;
        o.machines = 1;
        // Order matters: the component types are registered and the backend and match request
        // attached before the scene loads, because its objects look for them.
        o.setup = [this](Machine& m, int) {
            RegisterGameComponents(m.content().registry());
            ASSERT_TRUE(BackendChoice::AttachShared(m, *backend, DataPaths(data)).ok());
            m.services().Own<MatchRequest>(request);
            m.scenes().LoadScene("Outgame");
        };
        world = std::make_unique<test::TestWorld>(o);
    }
    void TearDown() override {
        // The world goes first, so that no machine is still using the folder when it is deleted.
        world.reset();
        std::error_code ec;
        // With an error code passed in, a failed removal does not throw out of TearDown.
        std::filesystem::remove_all(data, ec);
    }
    Machine& m() { return world->machine(0); }
    ServerNetworkManager& account() { return *ServerNetworkManager::Instance(m()); }
    // True when neither the loading nor the fade canvas shows. The waits use it to tell that the
    // lobby can be pressed again.
    bool Idle() {
        return !UIManager::CanvasShowing(m(), OutgameUi::kLoadingCanvas) &&
               !UIManager::CanvasShowing(m(), OutgameUi::kFadeCanvas);
    }
    bool Press(const std::string& path) { return UiSystem::Press(m(), path); }
    /// Presses the newest alert's OK once it is there.
    bool Confirm() {
        // Gives up with false after 5 s, so the caller's ASSERT fails at the step where the alert
        // was missing.
        if (!world->StepUntil([&] { return !UIManager::Instance(m())->OpenAlerts().empty(); }, 5))
            return false;
        // Lets the alert finish opening before its button is pressed.
        world->StepSeconds(0.3);
        UIPopupAlert* alert = UIManager::Instance(m())->OpenAlerts().back();
        GameObject* ok = UiSystem::FindObject(alert->gameObject(), "Panel/OK");
        auto* button = ok ? ok->GetComponent<ui::Button>() : nullptr;
        // False as well when the alert has no OK button or the button refuses the press.
        return button && button->Press();
    }
};

// Walks the whole way through one account: sign in as guest, take a name, buy a box, open it,
// select the hero and enter a match. Each stage relies on the state the one before left behind.
TEST_F(CollectionPath, ABoughtBoxGivesAHeroWhoseSkinTheNextMatchWears) {
    ASSERT_TRUE(world->StepUntil([&] { return test::SignInQuestionAsked(m()); }, 5));
    ASSERT_TRUE(test::AnswerSignInQuestion(m(), test::kSignInAsGuest));
    ASSERT_TRUE(world->StepUntil(
        [&] {
            // The controller may not exist yet while the scene is loading, hence the null check
            // before signedIn() is asked.
            auto* lobby = OutgameController::Instance(m());
            return lobby && lobby->signedIn() && Idle();
        },
        10));
    bool named = false;
    // The failure callback does nothing, so a refused name shows up as a timeout in the wait
    // below.
    account().SetPlayerName(
        "Mina", [&] { named = true; }, [] {});
    ASSERT_TRUE(world->StepUntil([&] { return named; }, 5));
    // Clears leftover alerts, so that the alerts Confirm() meets later are those of the purchase.
    UIManager::Instance(m())->CloseAllAlert();
    m().input().PressBack();  // whatever the sign-in opened
    world->StepSeconds(0.5);
    // Works on the running backend's own store, so the coins are there for the next inventory
    // request.
    backendd::AdminCommands admin(backend->core().store(), backendd::SystemWallClock());
    admin.Grant(account().Account().playerId, "CO", 1000);
    bool fetched = false;
    account().GetInventory([&] { fetched = true; }, [&] { fetched = true; });
    ASSERT_TRUE(world->StepUntil([&] { return fetched; }, 5));
    // Taken after the grant has arrived, so the later differences come from the purchase alone.
    const int coins = account().Account().coin, boxes = account().Account().box;
    const std::string starting = account().Account().SelectedHero()->heroID;

    // The shop: the one-box bundle, confirmed; the balances are the backend's.
    OutgameUi::Instance(m())->OpenPopup(LobbyPopup::Shop, {{"tab", 0}});
    world->StepSeconds(0.3);
    ASSERT_TRUE(Press(std::string(kShop) + "Panel/Boxes/List/Bundle 1/Buy"));
    // Two alerts in a row: the first asks whether to buy, and the second appears after the
    // purchase.
    ASSERT_TRUE(Confirm());
    ASSERT_TRUE(Confirm());  // the thank-you
    ASSERT_TRUE(world->StepUntil([&] { return Idle(); }, 5));
    // The bundle costs 1000, the amount granted above, and gives one box.
    EXPECT_EQ(account().Account().coin, coins - 1000);
    EXPECT_EQ(account().Account().box, boxes + 1);
    UIManager::FindPopup<UIPopupShop>(m())->Close();
    world->StepSeconds(0.3);

    // The collection's box tab: open one.
    OutgameUi::Instance(m())->OpenPopup(LobbyPopup::Inventory, {{"tab", 1}});
    world->StepSeconds(0.3);
    ASSERT_TRUE(Press(std::string(kInventory) + "Panel/Boxes/Open"));
    auto* opened = UIManager::FindPopup<UIPopupBoxOpen>(m());
    // Waits for the answer and for the card to come to rest, since the drawn hero is read next.
    ASSERT_TRUE(world->StepUntil([&] { return opened->isSettled() && Idle(); }, 5));
    const ListItemHero* drawn = opened->heroItem();
    ASSERT_NE(drawn, nullptr);
    // A copy, because it is needed long after the popup has closed.
    const HeroModel hero = drawn->referencedHero;
    // A draw of the starting hero would leave nothing to select, and the skin in the match would
    // prove nothing.
    ASSERT_NE(hero.heroID, starting) << "the seed must draw another hero";
    EXPECT_TRUE(hero.isPossessed);
    ASSERT_TRUE(Press(std::string(kBoxOpen) + "Panel/OK"));
    world->StepSeconds(0.3);

    // Its card, selected in the hero tab.
    auto* inventory = UIManager::FindPopup<UIPopupInventory>(m());
    // The inventory is still open on its box tab behind the result, so the hero tab has to be
    // chosen first.
    ASSERT_TRUE(Press(std::string(kInventory) + "Panel/Tabs/Heroes"));
    ASSERT_TRUE(Press(std::string(kInventory) + "Panel/Heroes/List/" + hero.heroID + "/Select"));
    EXPECT_EQ(account().Account().SelectedHero()->heroID, hero.heroID);
    inventory->Close();
    world->StepSeconds(0.3);

    // The next match: the own character wears the hero's skin.
    request->mode = GameplayModeType::F4A_DEATHMATCH;
    // Released after the mode is set, so the match starts with the mode wanted here.
    request->hold = false;
    ASSERT_TRUE(world->StepUntil([&] { return m().scenes().activeSceneName() == "Ingame"; }, 10));
    // Skin 7, for example, gives "skin_007_01".
    const std::string skin = fmt::format("skin_{:03}_01", hero.skinID);
    SkinApplier* mine = nullptr;
    ASSERT_TRUE(world->StepUntil(
        [&] {
            // Searched again at each step, because the character and its skin component appear
            // some time after the scene. Bots are left out explicitly: the player is alone and so
            // master, which makes the bots its own as well.
            for (CharacterState* c : m().scenes().FindObjectsOfType<CharacterState>())
                if (c->isMine() && !c->IsBot())
                    if (auto* a = c->gameObject().GetComponentInChildren<SkinApplier>()) mine = a;
            return mine != nullptr;
        },
        20));
    EXPECT_EQ(mine->skinName, skin);
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// Shows two adverts on the same view, one left to run out and one closed by its button, and
// compares the card with the advert being shown.
TEST(HouseAdvertCard, TheShownAdvertIsDrawnCountsDownAndItsCloseButtonSkipsIt) {
    LobbyRig rig;
    test::DeviceStart start;
    start.adverts = ads::HouseAdvertMode::Interactive;
    rig.Start("phone", start);
    ASSERT_TRUE(rig.SignedIn());
    Machine& m = rig.m();
    auto* view = m.scenes().FindObjectOfType<UIViewHouseAdvert>(true);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->canvas(), nullptr);
    // The view exists from the start with its canvas off; showing an advert switches it on.
    EXPECT_FALSE(view->canvas()->activeSelf());

    std::vector<ads::AdvertOutcome> outcomes;
    // The early close comes second, which also proves that the card can be shown again after a
    // finished advert.
    for (bool closeEarly : {false, true}) {
        SCOPED_TRACE(closeEarly);
        rig.adverts().Show("rewarded", [&](ads::AdvertOutcome o) { outcomes.push_back(o); });
        rig.Step(0.5);
        ASSERT_TRUE(rig.adverts().showing().has_value());
        ASSERT_TRUE(view->canvas()->activeSelf());
        GameObject& card = *view->canvas();
        const auto& shown = rig.adverts().showing()->card;
        auto text = [&](const char* path) { return UiSystem::Find<ui::Text>(card, path)->text; };
        EXPECT_EQ(text(UIViewHouseAdvert::kTitle), m.localisation().Get(shown.titleKey));
        EXPECT_EQ(text(UIViewHouseAdvert::kLine), m.localisation().Get(shown.lineKey));
        // Half a second in, 4.5 of five seconds are left and the card reads 5; two seconds later
        // 2.5 are left and it reads 3. The display rounds up.
        EXPECT_EQ(text(UIViewHouseAdvert::kCountdown), "5");
        rig.Step(2.0);
        EXPECT_EQ(text(UIViewHouseAdvert::kCountdown), "3");
        // A hero's card shows its picture, a mode's card its icon.
        const bool hero = shown.titleKey.rfind("Hero.", 0) == 0;
        EXPECT_EQ(UiSystem::FindObject(card, UIViewHouseAdvert::kPicture)->activeSelf(), hero);
        EXPECT_EQ(UiSystem::FindObject(card, UIViewHouseAdvert::kModeIcon)->activeSelf(), !hero);
        if (closeEarly) {
            ASSERT_TRUE(UiSystem::Find<ui::Button>(card, UIViewHouseAdvert::kClose)->Press());
        }
        // Outcomes add up over both rounds, so one is expected after the first and two after the
        // second. In the first round this wait also covers the rest of the countdown.
        ASSERT_TRUE(rig.StepUntil([&] { return outcomes.size() == (closeEarly ? 2u : 1u); }, 10));
        rig.Step(0.2);
        EXPECT_FALSE(view->canvas()->activeSelf());
    }
    // The order follows the rounds: running out reports Finished, the close button reports
    // Skipped.
    EXPECT_EQ(outcomes, (std::vector<ads::AdvertOutcome>{ads::AdvertOutcome::Finished,
                                                         ads::AdvertOutcome::Skipped}));
}

}  // namespace
}  // namespace quillet
