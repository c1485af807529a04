// The lobby's controller against the in-process backend, alerts pressed by their buttons' names.
#include <gtest/gtest.h>

#include "LobbyRig.h"
#include "SignInQuestion.h"
#include "engine/ui/Button.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/match/ScoreBoardController.h"
#include "game/outgame/HeadlessOutgameUi.h"
#include "game/outgame/OutgameController.h"
#include "game/outgame/WaitingGameResult.h"
#include "game/ui/UIPopupAlert.h"

namespace quillet {
namespace {

using LoginMode = OptionManager::LoginModeType;
using test::DeviceStart;
using test::LobbyRig;

LoginMode StoredMode(Machine& m) {
    // The mode is stored as the enum's integer, the same form LobbyRig::Start writes.
    return static_cast<LoginMode>(m.prefs().GetInt(OptionManager::kLoginModeKey));
}

// ---- Sign-in -------------------------------------------------------------------------------

TEST(LobbySignIn, EachLoginModeEndsSignedInWithItsKey) {
    struct Case {
        const char* name;
        LoginMode mode;
        social::SignInOutcome signIn;
        bool expectGamesId;  ///< the key is the games service's id, else the device's
        LoginMode storedAfter;
        bool answeredByExecutable;  ///< a headless executable answers the method question
    } cases[] = {
        {"guest", LoginMode::GUEST, social::SignInOutcome::Succeed, false, LoginMode::GUEST, false},
        {"platform", LoginMode::PLATFORM_DEFAULT, social::SignInOutcome::Succeed, true,
         LoginMode::PLATFORM_DEFAULT, false},
        // A success that leaves the player unknown falls back to the device.
        {"platform unauthenticated", LoginMode::PLATFORM_DEFAULT,
         social::SignInOutcome::SucceedUnauthenticated, false, LoginMode::PLATFORM_DEFAULT, false},
        // quillet-sim and a match asked for on the command line: the first start plays as a
        // guest without a press.
        {"first run, answered", LoginMode::UNSET, social::SignInOutcome::Succeed, false,
         LoginMode::GUEST, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and folder, so "phone" is a new account every time.
        LobbyRig rig;
        DeviceStart start;
        start.loginMode = c.mode;
        start.signIn = c.signIn;
        if (c.answeredByExecutable)
            start.beforeLobby = [](LobbyRig& r) {
                // Has to be registered before the lobby loads, so that the answer is there when
                // the controller reaches the question.
                r.m().services().Own<HeadlessAnswers>(
                    std::make_shared<HeadlessAnswers>(HeadlessAnswers{"none", "guest"}));
            };
        rig.Start("phone", start);
        ASSERT_TRUE(rig.SignedIn());
        EXPECT_TRUE(rig.account().IsLoggedIn());
        // A guest's key is the machine's unique id, which the rig sets to the device name.
        const std::string key =
            c.expectGamesId ? rig.games()->localUser().id : std::string("phone");
        EXPECT_EQ(rig.account().Account().authKey, key);
        // Without this, an empty games service id would match an empty account key and the case
        // would pass.
        EXPECT_FALSE(key.empty());
        EXPECT_EQ(StoredMode(rig.m()), c.storedAfter);
        // The answered first run still opens the method popup once. The other cases have a stored
        // mode and never reach it.
        EXPECT_EQ(rig.screen().PopupOpenings(LobbyPopup::AuthMethodSelect),
                  c.answeredByExecutable ? 1 : 0);
        EXPECT_FALSE(test::SignInQuestionAsked(rig.m()));
        // The key is never logged.
        if (c.expectGamesId) {
            EXPECT_FALSE(rig.m().log().Contains(key));
        }
    }
}

TEST(LobbySignIn, AFreshStartAsksOverTheBlackLobbyAndEachAnswerSignsInWithIt) {
    struct Case {
        const std::string* button;
        LoginMode stored;
        bool expectGamesId;
    } cases[] = {
        {&test::kSignInAsGuest, LoginMode::GUEST, false},
        {&test::kSignInWithPlatform, LoginMode::PLATFORM_DEFAULT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.button);
        LobbyRig rig;
        DeviceStart start;
        // Written into the preferences before the lobby loads, so the controller sees a device on
        // which no method was chosen.
        start.loginMode = LoginMode::UNSET;
        rig.Start("phone", start);
        // SignedIn cannot be used here: it waits for the fade to go, and the fade stays until the
        // question is answered.
        ASSERT_TRUE(rig.StepUntil([&] { return test::SignInQuestionAsked(rig.m()); }, 3));
        // The question waits for the player, in front of the black lobby, nothing else going on.
        rig.Step(5);
        EXPECT_TRUE(test::SignInQuestionAsked(rig.m()));
        EXPECT_TRUE(rig.Faded());
        EXPECT_FALSE(rig.Busy());
        EXPECT_FALSE(rig.account().IsLoggedIn());
        auto* guest = ui::UiSystem::Find<ui::Button>(rig.m(), test::kSignInAsGuest);
        auto* platform = ui::UiSystem::Find<ui::Button>(rig.m(), test::kSignInWithPlatform);
        auto* apple =
            ui::UiSystem::FindObject(rig.m(), std::string(test::kSignInPopup) + "/Panel/Apple");
        ASSERT_TRUE(guest && platform && apple) << "the question is not over the fade";
        EXPECT_TRUE(ui::UiSystem::Shown(*guest));
        EXPECT_TRUE(ui::UiSystem::Shown(*platform));
        // The Apple button is part of the popup but switched off here, where the rig runs as a
        // desktop.
        EXPECT_FALSE(apple->activeSelf());
        // The back key does not take the question away.
        rig.m().input().PressBack();
        rig.Step(1);
        EXPECT_TRUE(test::SignInQuestionAsked(rig.m()));

        // Taken before the answer, because the answer itself causes the reload that is counted
        // below.
        const int loads = rig.SceneLoads();
        ASSERT_TRUE(test::AnswerSignInQuestion(rig.m(), *c.button));
        // The mode must be stored before the reload, since the reloaded lobby reads it from the
        // preferences to choose its way in.
        EXPECT_EQ(StoredMode(rig.m()), c.stored);
        ASSERT_TRUE(rig.SignedIn());
        EXPECT_EQ(rig.SceneLoads(), loads + 1) << "the lobby starts again with the choice";
        EXPECT_EQ(rig.account().Account().authKey,
                  c.expectGamesId ? rig.games()->localUser().id : std::string("phone"));
        // Checked a second time because the sign-in has run in between and must leave the choice
        // as it was.
        EXPECT_EQ(StoredMode(rig.m()), c.stored);
        EXPECT_FALSE(test::SignInQuestionAsked(rig.m()));

        // The choice is kept: the next start of the game asks nothing.
        DeviceStart again;
        // DeviceStart stores GUEST by default, which would overwrite the player's answer. An empty
        // mode leaves the preferences as the last start saved them.
        again.loginMode.reset();
        rig.Start("phone", again);
        ASSERT_TRUE(rig.SignedIn());
        // The screen belongs to the new machine, so the count covers this start alone.
        EXPECT_EQ(rig.screen().PopupOpenings(LobbyPopup::AuthMethodSelect), 0);
    }
}

TEST(LobbySignIn, AFailedPlatformSignInWaitsTenSecondsThenAsksForTheMethod) {
    // A service that refuses and one that is not there at all must lead to the same wait and the
    // same question.
    for (bool serviceOff : {false, true}) {
        SCOPED_TRACE(serviceOff ? "games service off" : "platform refuses");
        LobbyRig rig;
        DeviceStart start;
        start.loginMode = LoginMode::UNSET;
        start.gamesService = !serviceOff;
        start.signIn = social::SignInOutcome::Fail;
        rig.Start("phone", start);
        // The player picks the platform on the first start's question.
        ASSERT_TRUE(rig.StepUntil([&] { return test::SignInQuestionAsked(rig.m()); }, 3));
        ASSERT_TRUE(test::AnswerSignInQuestion(rig.m(), test::kSignInWithPlatform));
        // Lets the reload caused by the answer happen first, so that the count below starts after
        // it.
        rig.Step(0.2);
        const int loads = rig.SceneLoads();
        // Together with the 0.2 seconds above this is 9.5 seconds, still inside the ten. The
        // further second below passes the limit.
        rig.Step(9.3);
        EXPECT_TRUE(rig.Busy());  // the overlay stays up while it waits
        EXPECT_FALSE(test::SignInQuestionAsked(rig.m()));
        EXPECT_FALSE(rig.account().IsLoggedIn());
        EXPECT_EQ(rig.SceneLoads(), loads);
        rig.Step(1);
        // Asked again from the start: the lobby reloads with the mode unset and the method
        // popup opens and waits for a press.
        EXPECT_EQ(rig.SceneLoads(), loads + 1);
        // The failed choice is not kept, so ending the game here would also lead back to the
        // question.
        EXPECT_EQ(StoredMode(rig.m()), LoginMode::UNSET);
        ASSERT_TRUE(rig.StepUntil([&] { return test::SignInQuestionAsked(rig.m()); }, 3));
        // The question has been asked twice by now, but the screen is new with each lobby load and
        // counts only its own opening.
        EXPECT_EQ(rig.screen().PopupOpenings(LobbyPopup::AuthMethodSelect), 1);
        EXPECT_FALSE(rig.Busy());
        // A guest sign-in does not need the games service, so this works although the service
        // still fails or is absent.
        ASSERT_TRUE(test::AnswerSignInQuestion(rig.m(), test::kSignInAsGuest));
        ASSERT_TRUE(rig.SignedIn());
        EXPECT_EQ(rig.account().Account().authKey, "phone");
        EXPECT_EQ(StoredMode(rig.m()), LoginMode::GUEST);
    }
}

TEST(LobbySignIn, APlatformThatSignsInDuringTheWaitIsTaken) {
    LobbyRig rig;
    DeviceStart start;
    start.loginMode = LoginMode::PLATFORM_DEFAULT;
    start.signIn = social::SignInOutcome::Fail;
    rig.Start("phone", start);
    // Three seconds is well inside the ten-second wait, so the controller is still holding the
    // sign-in open.
    rig.Step(3);
    // The player signs in to the games service elsewhere meanwhile.
    rig.games()->SetSignInOutcome(social::SignInOutcome::Succeed);
    // Nothing is passed back to the controller from here: it has to notice by itself that the
    // service now has a player.
    rig.games()->Authenticate({});
    // The limit matters: three seconds waited and at most three more make six, so a sign-in that
    // only came after the full ten would fail.
    ASSERT_TRUE(rig.SignedIn(3));
    EXPECT_EQ(rig.account().Account().authKey, rig.games()->localUser().id);
    // The wait ended in a sign-in, so the player was never asked for a method.
    EXPECT_EQ(rig.screen().PopupOpenings(LobbyPopup::AuthMethodSelect), 0);
}

TEST(LobbySignIn, EachFailureShowsItsAlertOverTheFadeWithItsButtons) {
    // The reason is the end of the alert's text key, after "UI.Message.". The key "in_maintenence"
    // and the title data name "in_maintenance" are separate strings, and each must stay spelled as
    // it is.
    struct Case {
        const char* reason;
        std::function<void(LobbyRig&)> cause;
        bool twoButtons;
    } cases[] = {
        {"in_maintenence", [](LobbyRig& r) { r.admin().TitleDataSet("in_maintenance", "1"); },
         false},
        {"below_min_version", [](LobbyRig& r) { r.admin().TitleDataSet("min_version", "9.0.0"); },
         true},
        {"network", [](LobbyRig& r) { r.backend().FailNext("LoginWithAndroidDeviceID"); }, true},
    };
    for (const Case& c : cases) {
        for (const char* button : {"OK", "Cancel"}) {
            // The maintenance alert offers only OK, so there is no Cancel to press.
            if (!c.twoButtons && std::string(button) == "Cancel") continue;
            SCOPED_TRACE(std::string(c.reason) + " " + button);
            LobbyRig rig;
            DeviceStart start;
            // Runs before the lobby loads, so the very first login already meets the failure.
            start.beforeLobby = c.cause;
            rig.Start("phone", start);
            ASSERT_TRUE(rig.StepUntil([&] { return rig.Alert() != nullptr; }));
            // The busy overlay must be gone, while the fade stays because nobody is signed in.
            EXPECT_FALSE(rig.Busy());
            EXPECT_TRUE(rig.Faded());
            EXPECT_EQ(rig.AlertText(),
                      rig.m().localisation().Get(std::string("UI.Message.") + c.reason));
            // The lobby is still black, so the alert must hang on the canvas drawn in front of the
            // fade to be visible.
            EXPECT_EQ(rig.Alert()->gameObject().transform().parent()->gameObject().name(),
                      "Popup Canvas Over Fade");
            const int loads = rig.SceneLoads();
            ASSERT_TRUE(rig.Press(button));
            const bool ok = std::string(button) == "OK";
            // OK asks the game to quit in all three cases, and Cancel does so in none.
            EXPECT_EQ(rig.quit().requested, ok);
            if (std::string(c.reason) == "below_min_version") {
                // Only OK on the version alert opens a page. The log line stands in for a browser.
                EXPECT_EQ(rig.m().log().Contains("PageOpen: https://"), ok);
                // Cancelled: the lobby stays dark, and the back key offers nothing there.
                rig.m().input().PressBack();
                rig.Step(1);
                EXPECT_TRUE(rig.Faded());
                EXPECT_EQ(rig.Alert(), nullptr);
            }
            if (std::string(c.reason) == "network" && !ok) {
                // Retry starts the lobby again, and this time the connection holds.
                EXPECT_EQ(rig.SceneLoads(), loads + 1);
                // FailNext drops a single login, so the attempt after the reload gets through.
                EXPECT_TRUE(rig.SignedIn());
            }
        }
    }
}

// ---- The match report ----------------------------------------------------------------------

std::vector<BattleResult> Rows(std::initializer_list<BattleResult> rows) {
    return rows;
}

BattleResult Row(bool mine, int score, int elo, bool winner = false, bool loser = false,
                 bool ownTeam = false) {
    // The player's own row always counts as the player's team. With neither the winner nor the
    // loser flag set, a row describes a draw.
    BattleResult r;
    r.isMine = mine;
    r.score = score;
    r.elo = elo;
    r.belongsToWinnerTeam = winner;
    r.belongsToLoserTeam = loser;
    r.belongsToLocalPlayerCharacterTeam = ownTeam || mine;
    return r;
}

TEST(LobbyReport, TheArgumentsFollowTheModeAndThePlacing) {
    using M = GameplayModeType;
    std::vector<BattleResult> eightFfa;
    // Row 2 is the player's: scores run from 100 down to 93 and ratings from 1400 up to 1470, so
    // the player is third with 98 and a rating of 1420.
    for (int i = 0; i < 8; ++i) eightFfa.push_back(Row(i == 2, 100 - i, 1400 + 10 * i));
    std::vector<BattleResult> zeroElo = eightFfa;
    // With no rated opponent there is nothing to average, and the expected value is then 1500.
    for (auto& r : zeroElo) r.elo = 0;
    // In the free-for-all case the eight ratings add up to 11480. Without the player's 1420 that
    // leaves 10060, and a seventh of it is 1437 in whole numbers. The team cases report a score of
    // 0 and take the rank from the outcome: the last place, 4 of 4, for a loss, and 1 for a win or
    // a draw. The friend room is the one case whose mode is -1.
    struct Case {
        const char* name;
        std::vector<BattleResult> rows;
        M mode;
        bool privateRoom;
        GameReportArguments expected;
    } cases[] = {
        // Third of eight: own score, own place, the others' average (1400+10*i without i=2).
        {"ffa third", eightFfa, M::F4A_DEATHMATCH, false, {98, 3, 8, (11200 + 280 - 1420) / 7, 1}},
        {"io third in a friend room", eightFfa, M::F4A_IO, true, {98, 3, 8, 1437, -1}},
        {"everyone else rated 0", zeroElo, M::F4A_DEATHMATCH, false, {98, 3, 8, 1500, 1}},
        {"team lost",
         Rows({Row(false, 50, 1600, true), Row(true, 40, 1500, false, true),
               Row(false, 30, 1400, false, true, true), Row(false, 20, 1800, true)}),
         M::TEAM_DEATHMATCH,
         false,
         {0, 4, 4, 1400, 1}},
        {"team won",
         Rows({Row(true, 50, 1500, true), Row(false, 30, 1700, true, false, true),
               Row(false, 20, 1300, false, true)}),
         M::TEAM_DEATHMATCH,
         false,
         {0, 1, 3, 1700, 1}},
        {"team draw of three",
         Rows({Row(true, 50, 1500), Row(false, 30, 1300), Row(false, 20, 1300)}),
         M::TEAM_DEATHMATCH,
         false,
         {0, 1, 3, 1500, 1}},
        {"no own row",
         Rows({Row(false, 50, 1600), Row(false, 30, 1400)}),
         M::F4A_DEATHMATCH,
         false,
         {0, 1, 2, 1500, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on the rows alone, so no machine, preferences or backend is needed for these
        // cases.
        const GameReportArguments got = WaitingGameResult::Compute(c.rows, c.mode, c.privateRoom);
        EXPECT_EQ(got.score, c.expected.score);
        EXPECT_EQ(got.rank, c.expected.rank);
        EXPECT_EQ(got.playerCount, c.expected.playerCount);
        EXPECT_EQ(got.enemyElo, c.expected.enemyElo);
        EXPECT_EQ(got.mode, c.expected.mode);
    }
}

TEST(LobbyReport, ASuccessfulReportGrantsCoinsOpensTheRewardAndResultPopupsAndCountsThePlay) {
    LobbyRig rig;
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    // Opens the session on the backend as well, without which the report after the restart would
    // be refused.
    rig.PlayMatch(1, 4, GameplayModeType::F4A_DEATHMATCH);
    // Read before the restart, since the reward is paid during the next sign-in.
    const int coins = rig.account().Account().coin;
    rig.Start("phone");  // back from the match: a new lobby, the same device
    ASSERT_TRUE(rig.SignedIn());
    ASSERT_TRUE(rig.lobby().lastReport().has_value());
    // Copied, so that the checks below do not depend on the controller.
    const auto report = *rig.lobby().lastReport();
    EXPECT_GT(report.rewardCoin, 0);
    EXPECT_EQ(report.coinsBefore, coins);
    EXPECT_EQ(rig.account().Account().coin, coins + report.rewardCoin);
    // A result that has been paid must leave the device, or the next sign-in would report it
    // again.
    EXPECT_FALSE(WaitingGameResult::Waiting(rig.m().prefs()));
    // Null here means the popup was never opened. Otherwise it holds the values the popup was
    // opened with.
    const nlohmann::json* reward = rig.screen().PopupValues(LobbyPopup::GameReward);
    ASSERT_NE(reward, nullptr);
    EXPECT_EQ((*reward)["rewardCoin"], report.rewardCoin);
    const nlohmann::json* result = rig.screen().PopupValues(LobbyPopup::MatchResult);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ((*result)["rows"].size(), 4u);
    // The player took first place in PlayMatch, so the first row is the player's.
    EXPECT_TRUE((*result)["rows"][0]["isMine"].get<bool>());
    // The first start had no result waiting, so only the second one counted a play.
    EXPECT_EQ(rig.m().prefs().GetInt(OutgameController::kPlayCountKey), 1);
}

TEST(LobbyReport, AFailedReportSurvivesARestartAndIsReportedAtTheNextSignIn) {
    LobbyRig rig;
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    rig.PlayMatch(2, 4, GameplayModeType::F4A_DEATHMATCH);
    const int coins = rig.account().Account().coin;
    rig.Stop();
    rig.Start("phone");
    // Set after Start, because each start makes a new scripted backend, and before the stepping
    // that brings the sign-in to its report.
    rig.backend().FailNext("ExecuteCloudScript");  // the report's connection drops
    // A report that fails does not hold up the sign-in: the lobby still becomes ready.
    ASSERT_TRUE(rig.SignedIn());
    EXPECT_FALSE(rig.lobby().lastReport().has_value());
    // A lost connection says nothing about the result, so it is kept for another try.
    EXPECT_TRUE(WaitingGameResult::Waiting(rig.m().prefs()));
    EXPECT_EQ(rig.account().Account().coin, coins);
    EXPECT_EQ(rig.screen().PopupOpenings(LobbyPopup::GameReward), 0);

    rig.Stop();  // the game ends; the result is on the device
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    ASSERT_TRUE(rig.lobby().lastReport().has_value());
    // The reward comes late but in full, and only once.
    EXPECT_EQ(rig.account().Account().coin, coins + rig.lobby().lastReport()->rewardCoin);
    EXPECT_FALSE(WaitingGameResult::Waiting(rig.m().prefs()));
    // Each start with the result waiting counted the play.
    EXPECT_EQ(rig.m().prefs().GetInt(OutgameController::kPlayCountKey), 2);
}

TEST(LobbyReport, AMatchStartReportsAWaitingResultOnceAndStartsEitherWay) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the try fails" : "the try succeeds");
        LobbyRig rig;
        rig.Start("phone");
        ASSERT_TRUE(rig.SignedIn());
        rig.PlayMatch(1, 2, GameplayModeType::F4A_DEATHMATCH);
        const int coins = rig.account().Account().coin;
        // Opening the session in PlayMatch already used a cloud script call, so only the
        // difference from here on counts.
        const int cloudCalls = rig.backend().Calls("ExecuteCloudScript");
        if (fails) rig.backend().FailNext("ExecuteCloudScript");
        rig.lobby().StartIngame(std::nullopt, true, GameplayModeType::F4A_DEATHMATCH);
        // The overlay goes up at once, covering the time the report takes before the scene
        // changes.
        EXPECT_TRUE(rig.Busy());
        ASSERT_TRUE(
            rig.StepUntil([&] { return rig.m().scenes().activeSceneName() == "Ingame"; }, 5));
        // One call in both rounds: a failed try is counted too, and it is not repeated before the
        // match.
        EXPECT_EQ(rig.backend().Calls("ExecuteCloudScript"), cloudCalls + 1);
        // A successful report clears the stored result, and a failed one leaves it on the device.
        EXPECT_EQ(WaitingGameResult::Waiting(rig.m().prefs()), fails);
        EXPECT_EQ(rig.account().Account().coin > coins, !fails);
    }
}

TEST(LobbyReport, AResultStillWaitingWhenTheNextGameStartsIsDroppedAndNeverReported) {
    LobbyRig rig;
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    rig.PlayMatch(1, 2, GameplayModeType::F4A_DEATHMATCH);
    const int coins = rig.account().Account().coin;
    // The try before the match fails, so the result is still waiting when the fight starts.
    rig.backend().FailNext("ExecuteCloudScript");
    rig.lobby().StartIngame(std::nullopt, true, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(rig.StepUntil([&] { return rig.m().scenes().activeSceneName() == "Ingame"; }, 5));
    // Makes sure the failed try really left the result behind. Otherwise the drop below would
    // prove nothing.
    ASSERT_TRUE(WaitingGameResult::Waiting(rig.m().prefs()));

    // The board is added by hand, so the test decides when the game start is reported.
    auto& board = rig.m().CreateObject("Board").AddComponent<ScoreBoardController>();
    // Counted again after the failed report, so that the next call can only come from the board.
    const int cloudCalls = rig.backend().Calls("ExecuteCloudScript");
    board.ReportStartGame();
    // The stored rows go away when the new game's session is started, not when the match scene
    // loads.
    ASSERT_TRUE(rig.StepUntil([&] { return !WaitingGameResult::Waiting(rig.m().prefs()); }, 5));
    EXPECT_TRUE(rig.m().log().Contains("the waiting result of the previous game is dropped"));
    EXPECT_EQ(rig.backend().Calls("ExecuteCloudScript"), cloudCalls + 1) << "only gameStart";

    rig.Start("phone");  // the next sign-in has nothing to report
    ASSERT_TRUE(rig.SignedIn());
    EXPECT_FALSE(rig.lobby().lastReport().has_value());
    // Neither the failed try nor the new game has paid anything for the dropped match.
    EXPECT_EQ(rig.account().Account().coin, coins);
}

TEST(LobbyReport, AReportTheBackendRefusesIsDropped) {
    LobbyRig rig;
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    // No game session is open: the backend refuses the report for good.
    WaitingGameResult::Keep(rig.m().prefs(), {Row(true, 10, 1500), Row(false, 5, 1500)},
                            GameplayModeType::F4A_DEATHMATCH, false, rig.m().log());
    const int coins = rig.account().Account().coin;
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    // Unlike a lost connection, a refusal is final: keeping the rows would only repeat it at every
    // sign-in.
    EXPECT_FALSE(WaitingGameResult::Waiting(rig.m().prefs()));
    EXPECT_TRUE(rig.m().log().Contains("the backend refused the result"));
    EXPECT_EQ(rig.account().Account().coin, coins);
    // Without a reward from the backend there is nothing for the popup to show.
    EXPECT_EQ(rig.screen().PopupOpenings(LobbyPopup::GameReward), 0);
}

// ---- Reviews, news, keys, return from the background ----------------------------------------

/// A lobby whose sign-in opens nothing: the player has a name and has seen the news.
void QuietLobby(LobbyRig& rig) {
    // Needs two starts: in the first the news is shown and the name is set, and in the second
    // there is reason for neither popup. The caller still has to wait for that second sign-in.
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    bool named = false;
    // No failure callback is given, so a refused name shows up as the wait below running out.
    rig.account().SetPlayerName("Mina", [&] { named = true; }, {});
    ASSERT_TRUE(rig.StepUntil([&] { return named; }));
    rig.Start("phone");
}

TEST(LobbyReviews, ThePlayCountAsksForTheStoreReviewAndTheVideoChannel) {
    struct Case {
        // CheckReviews raises the count before it compares, so 2 stands for the third play. The
        // store is asked for at 3, 7 and 15, the channel at 5 and 25, and the counts 1, 26 and 41
        // ask for nothing.
        int countBefore;
        const char* expected;  ///< the alert's key, or null for none
    } cases[] = {
        {0, nullptr},
        {2, "UI.Message.review_market"},
        {4, "UI.Message.review_youtube"},
        {6, "UI.Message.review_market"},
        {14, "UI.Message.review_market"},
        {24, "UI.Message.review_youtube"},
        {25, nullptr},
        {40, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countBefore);
        LobbyRig rig;
        DeviceStart start;
        // A desktop has no store page, so the page check at the end needs a phone platform.
        start.platform = Platform::Android;
        rig.Start("phone", start);
        ASSERT_TRUE(rig.SignedIn());
        // Set directly, which spares the test from playing that many matches.
        rig.m().prefs().SetInt(OutgameController::kPlayCountKey, c.countBefore);
        rig.lobby().CheckReviews();
        rig.Step();
        // The play is counted whether or not a question follows.
        EXPECT_EQ(rig.m().prefs().GetInt(OutgameController::kPlayCountKey), c.countBefore + 1);
        if (!c.expected) {
            EXPECT_EQ(rig.Alert(), nullptr);
            continue;
        }
        EXPECT_EQ(rig.AlertText(), rig.m().localisation().Get(c.expected));
        ASSERT_TRUE(rig.Press("OK"));
        EXPECT_TRUE(rig.m().log().Contains("PageOpen: https://"));
    }
}

TEST(LobbyReviews, AnAcceptedRequestNeverComesBackAndACancelledOneDoes) {
    LobbyRig rig;
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    rig.m().prefs().SetInt(OutgameController::kPlayCountKey, 2);
    rig.lobby().CheckReviews();  // 3
    ASSERT_TRUE(rig.Press("Cancel"));
    // Cancel leaves no mark, and that is why the question can return at the next count.
    EXPECT_FALSE(rig.m().prefs().Has(OutgameController::kReviewedMarketKey));
    rig.m().prefs().SetInt(OutgameController::kPlayCountKey, 6);
    rig.lobby().CheckReviews();  // 7: asked again
    ASSERT_TRUE(rig.Press("OK"));
    // Accepting is stored even on a desktop, where no page opens.
    EXPECT_EQ(rig.m().prefs().GetInt(OutgameController::kReviewedMarketKey), 1);
    // On a desktop there is no store page to open.
    EXPECT_FALSE(rig.m().log().Contains("PageOpen: "));
    rig.m().prefs().SetInt(OutgameController::kPlayCountKey, 14);
    rig.lobby().CheckReviews();  // 15: accepted before
    rig.Step();
    // A count of 15 does ask in the table above, so only the stored acceptance keeps it quiet
    // here.
    EXPECT_EQ(rig.Alert(), nullptr);
}

TEST(LobbyNews, TheNewsOpensOncePerVersionAndNeverForMinusOne) {
    LobbyRig rig;
    rig.Start("phone");  // the seed news is version 1
    ASSERT_TRUE(rig.SignedIn());
    // A new device has seen no news, so version 1 counts as unseen.
    EXPECT_EQ(rig.screen().PopupOpenings(LobbyPopup::News), 1);
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    // The version shown last is kept in the device's folder and is found again by the second
    // start.
    EXPECT_EQ(rig.screen().PopupOpenings(LobbyPopup::News), 0);
    // Changed on the running server, so the next sign-in reads it. The rig's desktop machine takes
    // its news version from this key too.
    rig.admin().TitleDataSet("news_version_android", "2");
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    EXPECT_EQ(rig.screen().PopupOpenings(LobbyPopup::News), 1);
    EXPECT_EQ((*rig.screen().PopupValues(LobbyPopup::News))["version"], 2);
    rig.admin().TitleDataSet("news_version_android", "-1");
    // A device that has seen nothing yet would open any ordinary version, so it is the -1 alone
    // that keeps the news closed.
    rig.Start("other-phone");
    ASSERT_TRUE(rig.SignedIn());
    EXPECT_EQ(rig.screen().PopupOpenings(LobbyPopup::News), 0);
}

TEST(LobbyKeys, TheBackKeyAsksToQuitOnlyWhenNothingCoversTheLobby) {
    LobbyRig rig;
    rig.Start("phone");
    // During the sign-in the fade and the busy overlay show: nothing.
    rig.m().input().PressBack();
    rig.Step();
    EXPECT_EQ(rig.Alert(), nullptr);
    ASSERT_TRUE(rig.SignedIn());
    // The first press closes the popups the sign-in opened (the news), and only that; the
    // nickname popup stays until there is a name.
    rig.m().input().PressBack();
    rig.Step();
    EXPECT_EQ(rig.Alert(), nullptr);
    rig.m().input().PressBack();
    rig.Step();
    EXPECT_EQ(rig.Alert(), nullptr);
    // Starts the game again on the same device, now with a name and with the news seen, so no
    // popup is left for the back key to close.
    QuietLobby(rig);
    ASSERT_TRUE(rig.SignedIn());
    rig.m().input().PressBack();
    rig.Step();
    ASSERT_NE(rig.Alert(), nullptr);
    EXPECT_EQ(rig.AlertText(), rig.m().localisation().Get("UI.Message.quit_check"));
    // Gives the alert time to finish opening before the key is pressed again.
    rig.Step(1);
    // With the question open the same key closes it and asks nothing more.
    rig.m().input().PressBack();
    rig.Step(1);
    EXPECT_EQ(rig.Alert(), nullptr);
    // Closing the question with the back key counts as Cancel, not as a wish to quit.
    EXPECT_FALSE(rig.quit().requested);
    rig.m().input().PressBack();
    // The lobby is uncovered again, so the key asks a second time, and OK then really quits.
    rig.Step();
    ASSERT_TRUE(rig.Press("OK"));
    EXPECT_TRUE(rig.quit().requested);
    EXPECT_TRUE(rig.m().log().Contains("Quillet.io: Goodbye!"));
}

TEST(LobbyRefocus, ReturningFromTheBackgroundRefreshesTheAccountUnlessSomethingCoversIt) {
    LobbyRig rig;
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    auto calls = [&] {
        // These are the three requests a refresh makes, so adding up their counts measures
        // refreshes without looking at other traffic.
        return rig.backend().Calls("GetTitleData") + rig.backend().Calls("GetUserInventory") +
               rig.backend().Calls("GetLeaderboardAroundPlayer");
    };
    // The news and nickname popups the sign-in opened are open: nothing.
    int before = calls();
    rig.m().SetApplicationPaused(true);
    rig.m().SetApplicationPaused(false);
    rig.Step(1);
    EXPECT_EQ(calls(), before);
    QuietLobby(rig);
    ASSERT_TRUE(rig.SignedIn());
    // Read again because QuietLobby started a new machine, whose scripted backend counts from
    // zero.
    before = calls();
    // Going to the background does nothing; coming back fetches three things.
    rig.m().SetApplicationPaused(true);
    rig.Step(1);
    EXPECT_EQ(calls(), before);
    const int refreshes = rig.screen().lobbyRefreshes;
    rig.m().SetApplicationPaused(false);
    // The refresh begins inside the resume call itself, before any frame has run.
    EXPECT_TRUE(rig.Busy());
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Busy(); }));
    // Three more calls in all means that one return causes one refresh.
    EXPECT_EQ(calls(), before + 3);
    EXPECT_EQ(rig.screen().lobbyRefreshes, refreshes + 1);
    // A failure there is a sign-in failure.
    rig.backend().FailNext("GetUserInventory");
    rig.m().SetApplicationPaused(true);
    // Going away and coming back without a frame in between is enough to start the refresh.
    rig.m().SetApplicationPaused(false);
    ASSERT_TRUE(rig.StepUntil([&] { return rig.Alert() != nullptr; }));
    EXPECT_EQ(rig.AlertText(), rig.m().localisation().Get("UI.Message.network"));
}

// ---- Binding a guest -----------------------------------------------------------------------

TEST(LobbyBinding, AGuestBoundToTheGamesServiceSignsInWithItNextTime) {
    LobbyRig rig;
    rig.Start("phone");
    ASSERT_TRUE(rig.SignedIn());
    // The player id tells accounts apart whatever key was used to sign in, so it can be compared
    // after the key has changed.
    const std::string player = rig.account().Account().playerId;
    const int loads = rig.SceneLoads();
    rig.lobby().BindAuthToExistingGuestAccount();
    EXPECT_TRUE(rig.Busy());
    // Binding ends by loading the lobby again, so that the sign-in runs afresh with the new mode.
    ASSERT_TRUE(rig.StepUntil([&] { return rig.SceneLoads() == loads + 1; }));
    // Stored by the time of the reload, which reads it to sign in through the games service.
    EXPECT_EQ(StoredMode(rig.m()), LoginMode::PLATFORM_DEFAULT);
    ASSERT_TRUE(rig.SignedIn());
    // The key has moved from the device's id to the games service's id.
    EXPECT_EQ(rig.account().Account().authKey, rig.games()->localUser().id);
    EXPECT_EQ(rig.account().Account().playerId, player);  // the same account
}

TEST(LobbyBinding, EachWayBindingFailsEndsInItsAlert) {
    for (bool linkFails : {false, true}) {
        SCOPED_TRACE(linkFails ? "the link fails" : "the games service refuses");
        LobbyRig rig;
        DeviceStart start;
        // The guest sign-in does not use the games service, so even a refusing service lets the
        // lobby open and fails only at the binding.
        start.signIn = linkFails ? social::SignInOutcome::Succeed : social::SignInOutcome::Fail;
        rig.Start("phone", start);
        ASSERT_TRUE(rig.SignedIn());
        // Planned after the sign-in, so the failure meets the link request and nothing earlier.
        if (linkFails) rig.backend().FailNext("LinkCustomID");
        rig.lobby().BindAuthToExistingGuestAccount();
        ASSERT_TRUE(rig.StepUntil([&] { return rig.Alert() != nullptr; }));
        EXPECT_FALSE(rig.Busy());
        // The refusal's text is a fixed English string, while the failed link uses a localised
        // message.
        EXPECT_EQ(rig.AlertText(), linkFails
                                       ? rig.m().localisation().Get("UI.Message.binding_failure")
                                       : std::string("Binding Failed! You are not logged in."));
        // The mode changes only after a successful binding, so the guest can still get into the
        // account at the next start.
        EXPECT_EQ(StoredMode(rig.m()), LoginMode::GUEST);
    }
}

}  // namespace
}  // namespace quillet
