/*
 * Checks the screens a player meets around a match by running a simulated world and reading the
 * widgets back by path. Most cases go through the MatchScreens fixture: it builds a world, enters
 * a match, waits for a phase, then kills, scores, presses or cuts the link and steps the world so
 * the views can react. Time moves only through the Step calls, so the order of an action, a step
 * and a check matters throughout. The rank suffix case is the exception, calling a static function
 * with no world at all.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "MatchTestSupport.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/hud/UIViewConnectionStatus.h"
#include "game/hud/UIViewFeedHUD.h"
#include "game/hud/UIViewFloatingHUD.h"
#include "game/hud/UIViewLoading.h"
#include "game/hud/UIViewPauseMenu.h"
#include "game/hud/UIViewScoreboard.h"
#include "game/hud/UIViewWinLose.h"
#include "game/match/HPExtensions.h"
#include "game/presentation/HouseAdverts.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopupAlert.h"
#include "services/ads/HouseAdvertNetwork.h"

namespace quillet {
namespace {

using ui::UiSystem;

// Joins the gtest fixture with the simulated world, so each test gets a fresh world. No match
// exists until a test calls Play, or Build and Enter; the lookups below need one.
struct MatchScreens : testing::Test, test::MatchWorld {
    Machine& m() { return world->machine(0); }

    // Enters a match and returns once all eight characters exist: the hero with id 0 and the
    // others with ids 1 to 7. Their AI is switched off so that they don't fight and upset the
    // scores and health a test sets by hand. A failed ASSERT in here ends this helper, not the
    // test that called it.
    void Play(GameplayModeType mode) {
        Build(1, mode);
        ASSERT_TRUE(EnterAndWait(0));
        ASSERT_TRUE(world->StepUntil([&] { return Characters(0).size() == 8; }, 30));
        for (CharacterAI* ai : m().scenes().FindObjectsOfType<CharacterAI>()) ai->setEnabled(false);
    }
    CharacterState* Hero() { return Character(0); }
    // The local member is the owner in every lookup, so this finds characters that belong to
    // machine 0's player, bots included.
    CharacterState* Character(int id) {
        return CharacterState::GetCharacterWithPlayerAndCharacterId(
            m(), world->room(0).localMember(), id);
    }
    // Call it after Play. It waits for two separate things, since the timer reaching FIGHTING
    // doesn't by itself mean that the hero has spawned. Tests that kill or mark the hero depend on
    // both.
    void WaitForFight() {
        auto* timer = TimeController::Instance(m());
        ASSERT_TRUE(
            world->StepUntil([&] { return timer->timerMode == TimerModeType::FIGHTING; }, 40));
        ASSERT_TRUE(world->StepUntil(
            [&] { return Hero()->CurrentState() == CharacterStateType::ALIVE; }, 15));
        world->StepSeconds(1.5);  // past the spawn shield
    }
    // Goes through the normal attack path, so death has its usual consequences for the menu and
    // the saved result. The attacker is character 3 of the same player unless told otherwise, and
    // the damage is meant to exceed any health in these tests.
    void Kill(CharacterState* who, int by = 3) {
        who->GetComponent<CharacterHealth>()->ReceiveAttack(world->room(0).localMember(), by, 50000,
                                                            AttackMethod::DEFAULT, Vec3(0));
    }
    // A path that finds nothing yields a marker with the path in it, so a comparison fails with a
    // readable message instead of crashing on a null pointer.
    std::string Text(std::string_view path) {
        auto* t = UiSystem::Find<ui::Text>(m(), path);
        return t ? t->text : "<missing " + std::string(path) + ">";
    }
    // A path that finds nothing counts as not shown. When a widget is renamed, update the paths in
    // the EXPECT_FALSE checks too, as they would go on passing with the old name.
    bool Shown(std::string_view path) {
        auto* w = UiSystem::Find<ui::Widget>(m(), path);
        return w && UiSystem::Shown(*w);
    }
    UIViewPauseMenu* Menu() { return m().scenes().FindObjectOfType<UIViewPauseMenu>(); }
    // Reads the score in the player's own row of the last saved battle result. It is empty when
    // there is no manager, no saved result or no row marked as the player's, so comparing it with
    // a number also proves that a result was saved.
    std::optional<int> SavedScore() {
        auto* info = PlayerInfoManager::Instance(m());
        if (!info || !info->lastBattleResult) return std::nullopt;
        for (const BattleResult& row : *info->lastBattleResult)
            if (row.isMine) return row.score;
        return std::nullopt;
    }
};

TEST(PauseMenuRank, SuffixesFollowTheLastDigitWithoutTheTeens) {
    const std::pair<int, const char*> cases[] = {{1, "st"},  {2, "nd"},  {3, "rd"},
                                                 {4, "th"},  {8, "th"},  {11, "th"},
                                                 {12, "th"}, {13, "th"}, {21, "th"}};
    for (auto [rank, suffix] : cases)
        EXPECT_STREQ(UIViewPauseMenu::RankSuffix(rank), suffix) << rank;
}

TEST_F(MatchScreens, TheIoDeathMenuOffersOneRevivalSavesAtEachOpeningAndQuitsToTheLobby) {
    Play(GameplayModeType::F4A_IO);
    // The house network's card stays until it has been watched or closed.
    ads::HouseAdvertNetwork& house = HouseAdverts::Install(m(), ads::HouseAdvertMode::Interactive);
    WaitForFight();
    CharacterState* hero = Hero();
    UIViewPauseMenu* menu = Menu();
    ASSERT_TRUE(menu);
    // A score equal to the stored best shows no best icon.
    hero->characterScore->SetScore(700);
    ServerNetworkManager::Instance(m())->EditAccount().bestScore = 700;
    // Characters 1 to 3 get 901, 902 and 903, and 4 to 7 get 100. With the hero at 700, exactly
    // three are ahead, which gives the rank 4 expected below.
    for (int id = 1; id <= 7; ++id)
        Character(id)->characterScore->SetScore(id <= 3 ? 900 + id : 100);
    world->Step();

    // The killer is character 3, who is already ahead of the hero, so points gained for the kill
    // can't change the hero's rank.
    Kill(hero);
    ASSERT_TRUE(world->StepUntil([&] { return menu->showing(); }, 5));
    EXPECT_EQ(hero->CurrentState(), CharacterStateType::DEAD);
    EXPECT_TRUE(Shown("Pause Menu Canvas/Panel/Resurrect"));
    EXPECT_FALSE(Shown("Pause Menu Canvas/Panel/Quit After Game"));
    EXPECT_EQ(Text("Pause Menu Canvas/Panel/Score Card/Value"), "700");
    EXPECT_FALSE(Shown("Pause Menu Canvas/Panel/Score Card/Best Icon"));
    EXPECT_EQ(Text("Pause Menu Canvas/Panel/Rank Card/Value"), "4");
    EXPECT_EQ(Text("Pause Menu Canvas/Panel/Rank Card/Suffix"), "th");
    EXPECT_EQ(Text("Pause Menu Canvas/Panel/Resurrect/Label"), "Revive");
    // The result is already stored while the menu is merely open, before the player has chosen
    // anything.
    EXPECT_EQ(SavedScore(), 700);
    // The back key with the menu up asks nothing.
    m().input().PressBack();
    world->Step();
    EXPECT_FALSE(menu->alertShowing());

    // The countdown runs; the respawn waits for the menu well past its time.
    world->StepSeconds(hero->deadTime + 1.0);
    EXPECT_EQ(hero->CurrentState(), CharacterStateType::DEAD);
    EXPECT_TRUE(menu->countingDown());
    int shownLeft = std::stoi(Text("Pause Menu Canvas/Panel/Countdown/Value"));
    // The label shows whole seconds cut off, not rounded: 5.7 seconds left reads as 5.
    EXPECT_EQ(shownLeft, static_cast<int>(menu->secondsLeft()));

    // A skipped advert: the countdown stood still while it showed and goes on from there.
    ASSERT_TRUE(UiSystem::Press(m(), "Pause Menu Canvas/Panel/Resurrect"));
    // Read straight after the press and compared a second later, so the clock has to stop at the
    // press itself, not when the card comes up.
    float atAdvert = menu->secondsLeft();
    world->StepSeconds(1.0);
    ASSERT_TRUE(house.showing().has_value());
    EXPECT_TRUE(menu->adShowing());
    EXPECT_FLOAT_EQ(menu->secondsLeft(), atAdvert);
    // The result of this press is left unchecked, because it doesn't matter whether the button
    // refuses it or the menu drops it. What counts is that quitting hasn't begun.
    UiSystem::Press(m(), "Pause Menu Canvas/Panel/Quit");
    EXPECT_FALSE(menu->quitting());  // ignored while the advert shows
    // Closing the card before it has been watched is what makes this a skip, so no revival
    // follows.
    house.CloseCard();
    ASSERT_TRUE(world->StepUntil([&] { return !menu->adShowing(); }, 2));
    world->StepSeconds(0.5);
    EXPECT_TRUE(menu->showing());
    EXPECT_TRUE(menu->countingDown());
    // With 6.0 seconds left at the press, the clock should now read about 5.5. The tolerance
    // covers the steps that may pass between the end of the advert and the half second above.
    EXPECT_NEAR(menu->secondsLeft(), atAdvert - 0.5f, 0.2f);

    // A watched advert closes the menu and the hero comes back.
    ASSERT_TRUE(UiSystem::Press(m(), "Pause Menu Canvas/Panel/Resurrect"));
    // Nothing closes the card this time, so the advert runs to its end within the limit. The menu
    // going away without quitting is the sign that the revival was granted.
    ASSERT_TRUE(world->StepUntil([&] { return !menu->showing(); }, 15));
    EXPECT_FALSE(menu->quitting());
    ASSERT_TRUE(world->StepUntil([&] { return hero->IsAliveOrOnMech(); }, 10));
    // The skipped and the watched advert both count as shown.
    EXPECT_EQ(house.shown(), 2);

    // The next death shows the ending variant, without an offer or countdown, saving again.
    world->StepSeconds(1.5);
    // 800 beats the stored best of 700, so this time the best icon must appear and the best value
    // must follow the new score.
    hero->characterScore->SetScore(800);
    world->Step();
    Kill(hero);
    ASSERT_TRUE(world->StepUntil([&] { return menu->showing(); }, 5));
    EXPECT_FALSE(Shown("Pause Menu Canvas/Panel/Resurrect"));
    EXPECT_FALSE(Shown("Pause Menu Canvas/Panel/Countdown"));
    EXPECT_TRUE(Shown("Pause Menu Canvas/Panel/Quit After Game"));
    EXPECT_TRUE(Shown("Pause Menu Canvas/Panel/Score Card/Best Icon"));
    EXPECT_EQ(Text("Pause Menu Canvas/Panel/Score Card/Best"), "800");
    EXPECT_FALSE(menu->countingDown());
    EXPECT_EQ(SavedScore(), 800);
    // Longer than the countdown of the first menu, which would have taken the player out of the
    // room by now.
    world->StepSeconds(12);
    EXPECT_TRUE(world->room(0).inRoom());  // no countdown takes it out

    ASSERT_TRUE(UiSystem::Press(m(), "Pause Menu Canvas/Panel/Quit After Game"));
    EXPECT_TRUE(menu->quitting());
    ASSERT_TRUE(world->StepUntil([&] { return m().scenes().activeSceneName() == "Outgame"; }, 5));
    // Checked after the scene change, so the result has to outlive the match scene.
    EXPECT_EQ(SavedScore(), 800);  // left for the lobby to report
}

TEST_F(MatchScreens, TheDeathMenuCountdownRunsNineToZeroAndThenLeaves) {
    Play(GameplayModeType::F4A_IO);
    WaitForFight();
    Kill(Hero());
    UIViewPauseMenu* menu = Menu();
    ASSERT_TRUE(world->StepUntil([&] { return menu->showing(); }, 5));
    std::vector<std::string> shown;
    // The condition doubles as a sampler: it notes the label whenever it differs from the last one
    // noted, so many frames of 9 give one entry. The label is noted before quitting is tested, so
    // the final 0 isn't lost.
    ASSERT_TRUE(world->StepUntil(
        [&] {
            if (!menu->showing()) return true;
            std::string t = Text("Pause Menu Canvas/Panel/Countdown/Value");
            if (shown.empty() || shown.back() != t) shown.push_back(t);
            return menu->quitting();
        },
        12));
    // Ten labels of a second each fit in the limit of 12. As seconds are cut off, 9 stands for
    // anything from 9 up to just under 10, and 0 for the last second.
    EXPECT_EQ(shown, (std::vector<std::string>{"9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
    ASSERT_TRUE(world->StepUntil([&] { return !world->room(0).inRoom(); }, 3));
    EXPECT_TRUE(SavedScore().has_value());
}

TEST_F(MatchScreens, TheBackKeyAsksToQuitTheGameAndTheBoardHoldsTheWayOutOfAMatch) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    world->StepSeconds(1.1);  // faded in
    UIViewPauseMenu* menu = Menu();
    auto* ui = UIManager::Instance(m());
    // Gives null unless exactly one alert is open, so a key press that stacked up two of them
    // would fail the ASSERT as surely as one that opened none.
    auto alert = [&]() -> UIPopupAlert* {
        auto open = ui->OpenAlerts();
        return open.size() == 1 ? open[0] : nullptr;
    };
    m().input().PressBack();
    world->StepSeconds(0.3);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text(), "Do you want to quit the game?");
    alert()->OnCancelButton();
    world->StepSeconds(0.3);
    EXPECT_FALSE(menu->alertShowing());
    EXPECT_FALSE(m().quitRequested());
    // Asking again after a cancel shows that the menu let go of the first alert and can open
    // another.
    m().input().PressBack();
    world->StepSeconds(0.3);
    ASSERT_TRUE(alert());
    alert()->OnAcceptButton();
    world->StepSeconds(0.3);
    EXPECT_TRUE(m().quitRequested());
    // Accepting asks the machine to quit the game; it doesn't leave the room as a side effect.
    EXPECT_TRUE(world->room(0).inRoom());

    // The scoreboard button opens and closes the board; its leave button leaves the match.
    auto* board = m().scenes().FindObjectOfType<UIViewScoreboard>();
    ASSERT_TRUE(UiSystem::Press(m(), board->holdButtonPath));
    world->Step();
    EXPECT_TRUE(board->showing());
    EXPECT_TRUE(Shown("Scoreboard Canvas/Panel/Leave"));
    ASSERT_TRUE(UiSystem::Press(m(), board->holdButtonPath));
    world->Step();
    EXPECT_FALSE(board->showing());
    // The button is a toggle and the press before closed the board, so it takes a third press to
    // bring the leave button back.
    ASSERT_TRUE(UiSystem::Press(m(), board->holdButtonPath));
    world->Step();
    ASSERT_TRUE(UiSystem::Press(m(), "Scoreboard Canvas/Panel/Leave"));
    ASSERT_TRUE(world->StepUntil([&] { return m().scenes().activeSceneName() == "Outgame"; }, 5));
}

TEST_F(MatchScreens,
       TheLoadingCoverShowsTheConnectionAndHidesOnceJoinedWithoutASpinnerForAShortLoad) {
    Build(1, GameplayModeType::F4A_DEATHMATCH);
    // Enter is used instead of Play because the condition below has to watch the cover while the
    // join is still going on.
    Enter(0);
    bool coverSeen = false, spinnerSeen = false;
    std::vector<std::string> statuses;
    ASSERT_TRUE(world->StepUntil(
        [&] {
            auto* status = m().scenes().FindObjectOfType<UIViewConnectionStatus>();
            // The view may not exist yet in the first steps, so its absence means keep waiting.
            if (!status) return false;
            if (status->isShowing()) {
                coverSeen = true;
                std::string s = Text("Loading Canvas/Status");
                // Repeats in a row are dropped, so the list holds the order of the messages and
                // not how many frames each lasted.
                if (statuses.empty() || statuses.back() != s) statuses.push_back(s);
            }
            auto* loading = m().scenes().FindObjectOfType<UIViewLoading>(true);
            spinnerSeen = spinnerSeen || (loading && loading->spinnerShown());
            // Both halves are needed: the cover may not be up yet at the start, and being in the
            // room doesn't mean that it has gone.
            return world->room(0).inRoom() && !status->isShowing();
        },
        5));
    EXPECT_TRUE(coverSeen);
    EXPECT_FALSE(spinnerSeen);
    // The region is known once the server has answered.
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"Game server: Connecting", "Local server: Joining"}));
    // A desktop's hints name the keyboard and the mouse, not a phone's sticks.
    EXPECT_EQ(Text("Loading Canvas/Hints/Left/Text"), "W A S D: move");
    EXPECT_EQ(Text("Loading Canvas/Hints/Right/Text"), "Mouse: aim, left button: fire");
    // A cover that stays up past a second shows its spinner.
    auto* status = m().scenes().FindObjectOfType<UIViewConnectionStatus>();
    // Raises the cover by hand, as the real load was too short. The checks at 0.9 and 1.1 seconds
    // sit on either side of the one second after which the spinner appears.
    status->ShowItems(true);
    auto* loading = m().scenes().FindObjectOfType<UIViewLoading>(true);
    world->StepSeconds(0.9);
    EXPECT_FALSE(loading->spinnerShown());
    world->StepSeconds(0.2);
    EXPECT_TRUE(loading->spinnerShown());
}

TEST_F(MatchScreens, TheConnectionLineAndTheHintsSpeakThePlayersLanguage) {
    Build(1, GameplayModeType::F4A_DEATHMATCH);
    Localisation& texts = m().localisation();
    // Set before entering, so that the cover is in the chosen language from its first message.
    texts.SetLanguage("ko");
    Enter(0);
    std::vector<std::string> statuses;
    ASSERT_TRUE(world->StepUntil(
        [&] {
            auto* status = m().scenes().FindObjectOfType<UIViewConnectionStatus>();
            if (!status) return false;
            if (status->isShowing()) {
                std::string s = Text("Loading Canvas/Status");
                if (statuses.empty() || statuses.back() != s) statuses.push_back(s);
            }
            return world->room(0).inRoom() && !status->isShowing();
        },
        5));
    // Builds the expected line from the same text table as the game, so a reworded translation
    // doesn't break the test.
    auto line = [&](const char* server, const char* state) {
        return texts.Format("UI.Message.server_status", {texts.Get(server), texts.Get(state)});
    };
    EXPECT_EQ(statuses, (std::vector<std::string>{line("Server.", "UI.Connection.Connecting"),
                                                  line("Server.local", "UI.Connection.Joining")}));
    // The comparison above would also hold if the table fell back to English for both sides.
    // Looking for the English words rules that out, and the last check does the same for the hint.
    for (const std::string& s : statuses) {
        EXPECT_EQ(s.find("Connecting"), std::string::npos) << s;
        EXPECT_EQ(s.find("Joining"), std::string::npos) << s;
    }
    EXPECT_EQ(Text("Loading Canvas/Hints/Left/Text"), texts.Get("UI.Loading.Move.Desktop"));
    EXPECT_NE(texts.Get("UI.Loading.Move.Desktop"), "W A S D: move");
}

TEST_F(MatchScreens, TheEndBannerShowsTheTeamOutcomeForTwoSecondsThenFades) {
    Play(GameplayModeType::TEAM_DEATHMATCH);
    // Shortens the match so that the ending comes within the limit below.
    Shorten(0, 3);
    auto* banner = m().scenes().FindObjectOfType<UIViewWinLose>();
    auto* timer = TimeController::Instance(m());
    ASSERT_TRUE(world->StepUntil([&] { return timer->timerMode == TimerModeType::ENDING; }, 60));
    world->Step();
    ASSERT_TRUE(banner->showing());
    EXPECT_EQ(banner->activeItems(), std::vector<std::string>{"Banner/Draw"});  // 0 to 0
    EXPECT_EQ(Text("Win Lose Canvas/Banner/Draw/Text"), "Draw");
    // The scoreboard waits for the banner.
    auto* board = m().scenes().FindObjectOfType<UIViewScoreboard>();
    EXPECT_FALSE(board->showing());
    // Counted from the ending, the checks fall at about 1.8, 2.5 and 3.2 seconds: full, part way
    // through the fade, gone. A steady fade from 2 to 3 seconds would stand at 0.5 in the middle
    // check, well inside its bounds.
    world->StepSeconds(1.8);
    EXPECT_FLOAT_EQ(banner->alpha(), 1.0f);
    world->StepSeconds(0.7);
    EXPECT_LT(banner->alpha(), 0.8f);
    EXPECT_GT(banner->alpha(), 0.2f);
    world->StepSeconds(0.7);
    EXPECT_FALSE(banner->showing());
    EXPECT_TRUE(board->showing());
    world->StepSeconds(1.0);
    EXPECT_FALSE(banner->showing());  // once per match
}

TEST_F(MatchScreens, CutOffTheCoverShowsTheConnectionAndTheHeroIsMarkedUntilItsPlaceIsBack) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    WaitForFight();
    auto* status = m().scenes().FindObjectOfType<UIViewConnectionStatus>();
    ASSERT_FALSE(status->isShowing());
    auto* floating = dynamic_cast<UIViewFloatingHUD*>(m().Instance<FloatingHud>());
    GameObject* name = floating->WidgetFor(FloatingHud::Item::Name, Hero()->gameObject());
    ASSERT_NE(name, nullptr);
    // Looks the text up afresh at each call, so the same lambda serves before, during and after
    // the cut.
    auto label = [&] { return UiSystem::Find<ui::Text>(*name, "Text")->text; };
    const std::string plain = Hero()->characterName->NickName();
    ASSERT_EQ(label(), plain);
    // Kept to tell a return to the same place from joining again as a new member, who would have
    // another id.
    const int32_t me = world->room(0).localMember().id();

    world->Cut(0, 9);
    // This moment must lie after the timeout but before the link is restored, or there would be no
    // rejoining to look at.
    world->StepSeconds(6);  // past the link's timeout
    ASSERT_TRUE(world->room(0).rejoining());
    EXPECT_TRUE(status->isShowing());
    const std::string shown = Text("Loading Canvas/Status");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The label check below uses the same form.
    EXPECT_EQ(shown.rfind("Local server: ", 0), 0u) << shown;
    EXPECT_EQ(shown.find("Joined"), std::string::npos) << shown;
    // The mark comes first, so a long name is what the plate's width cuts, never the mark.
    EXPECT_EQ(label().rfind("reconnecting… Player", 0), 0u) << label();

    ASSERT_TRUE(world->StepUntil([&] { return !world->room(0).rejoining(); }, 15));
    // Gives the cover and the name plate a chance to catch up with the restored room before they
    // are read.
    world->Step(2);
    EXPECT_TRUE(world->room(0).inRoom());
    EXPECT_EQ(world->room(0).localMember().id(), me);
    EXPECT_FALSE(status->isShowing());
    EXPECT_EQ(label(), plain);
    EXPECT_EQ(TimeController::Instance(m())->timerMode, TimerModeType::FIGHTING)
        << "the match went on, no scene was reloaded";
}

TEST_F(MatchScreens, TheEndBannerOfAFreeForAllGivesTheFifthPlaceTheLowerPlaceItems) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    Shorten(0, 3);
    WaitForFight();
    // Four characters get 1000 to 4000 and the hero 500, which puts the hero fifth. The remaining
    // three are left as they are, with their AI off.
    for (int id = 1; id <= 4; ++id) Character(id)->characterScore->SetScore(1000 * id);
    Hero()->characterScore->SetScore(500);
    auto* timer = TimeController::Instance(m());
    ASSERT_TRUE(world->StepUntil([&] { return timer->timerMode == TimerModeType::ENDING; }, 60));
    world->Step();
    auto* banner = m().scenes().FindObjectOfType<UIViewWinLose>();
    ASSERT_TRUE(banner->showing());
    EXPECT_EQ(banner->activeItems(), std::vector<std::string>{"Banner/Lower"});
}

TEST_F(MatchScreens, FeedStepsTakeTheOldestLineStillShownAndDownBarsKeepTheirValue) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    WaitForFight();
    auto* feed = dynamic_cast<UIViewFeedHUD*>(m().Instance<KillFeed>());
    ASSERT_TRUE(feed);
    // Feeds a line straight to the view with nothing but its text set, so no kill is needed and
    // the moment of each line is exact.
    auto line = [&](const std::string& text) {
        KillFeedLine l;
        l.text = text;
        feed->AddLine(l);
    };
    auto shownLines = [&] {
        std::vector<std::string> texts;
        for (auto& e : feed->entries())
            texts.push_back(UiSystem::Find<ui::Text>(*e.object, "Plain")->text);
        return texts;
    };
    world->StepSeconds(feed->feedShowTime + 0.1);  // what the match added has gone
    line("A");
    world->StepSeconds(2.0);
    for (const char* t : {"B", "C", "D", "E"}) line(t);  // E pushes A out at once
    world->Step();
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"B", "C", "D", "E"}));
    // A's step, due now, takes B, three seconds early.
    world->StepSeconds(3.1);
    EXPECT_EQ(shownLines(), (std::vector<std::string>{"C", "D", "E"}));
    world->StepSeconds(2.0);
    EXPECT_EQ(shownLines(), (std::vector<std::string>{}));

    // A bot on screen down to half its health keeps a half bar while it is dead, even when
    // healed then.
    auto* floating = dynamic_cast<UIViewFloatingHUD*>(m().Instance<FloatingHud>());
    CharacterState* bot = nullptr;
    GameObject* bars = nullptr;
    // Stops at the first bot whose bars are active. Since the loop ends as soon as bot is set,
    // bars still points to that bot's widget afterwards.
    for (int id = 1; id <= 7 && !bot; ++id) {
        bars = floating->WidgetFor(FloatingHud::Item::Bars, Character(id)->gameObject());
        if (bars && bars->activeSelf()) bot = Character(id);
    }
    ASSERT_TRUE(bot) << "no bot on screen";
    auto* health = bot->GetComponent<CharacterHealth>();
    HPExtensions::SetHP(bot->OwnerPlayer(), bot->characterID, health->MaxHP() / 2);
    world->Step();
    auto* fill = UiSystem::Find<ui::Image>(*bars, "HP/Fill");
    EXPECT_NEAR(fill->fillAmount, 0.5f, 0.01f);
    // The state is set directly instead of calling Kill, so the health stays at half and the bar
    // has no damage to follow.
    bot->ChangeState(CharacterStateType::DEAD);
    // A bar that still followed the health would now jump to 1.0.
    HPExtensions::SetHP(bot->OwnerPlayer(), bot->characterID, health->MaxHP());
    world->Step();
    EXPECT_NEAR(fill->fillAmount, 0.5f, 0.01f);
    EXPECT_TRUE(fill->gameObject().activeSelf());
    GameObject* name = floating->WidgetFor(FloatingHud::Item::Name, bot->gameObject());
    // Compared with the bar and not with true, because the test is about the two agreeing,
    // whichever state they are in.
    EXPECT_EQ(name->activeSelf(), bars->activeSelf());  // the name stays with its bar
}

}  // namespace
}  // namespace quillet
