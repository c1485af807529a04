/*
 * Drives the lobby's popups on one simulated machine signed in to an in-process backend, then
 * checks their texts, visibility, stored options and the match request they produce. The fixture
 * builds the backend and the world and loads the lobby scene; its helpers sign in, press objects
 * by path and read texts back. Tests open a popup by a button or a direct call and step the world,
 * because popup motion, scene loads and backend answers need simulated time to advance. The
 * MatchRequest is shared between fixture and machine, so what a popup decides can be read without
 * entering a match. A few plain tests check name rules and ordinals through static functions,
 * without a world.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SignInQuestion.h"
#include "app/common/BackendChoice.h"
#include "engine/DataPaths.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Picture.h"
#include "engine/ui/PictureBank.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/GameComponents.h"
#include "game/backend/BackendBinding.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/BuildIdentity.h"
#include "game/flow/MatchRequest.h"
#include "game/flow/OptionManager.h"
#include "game/hud/ListItemScore.h"
#include "game/outgame/MatchRequestPlayer.h"
#include "game/outgame/NameRules.h"
#include "game/outgame/popups/ListItemRank.h"
#include "game/outgame/popups/UIPopupCoupon.h"
#include "game/outgame/popups/UIPopupFriendJoin.h"
#include "game/outgame/popups/UIPopupGameReward.h"
#include "game/outgame/popups/UIPopupLeaderBoard.h"
#include "game/outgame/popups/UIPopupLevelup.h"
#include "game/outgame/popups/UIPopupNews.h"
#include "game/outgame/popups/UIPopupNickname.h"
#include "game/outgame/popups/UIPopupOption.h"
#include "game/outgame/popups/UIPopupResult.h"
#include "game/outgame/popups/UIPopupStart.h"
#include "game/outgame/popups/UIPopupWeeklyReward.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopupAlert.h"
#include "server/backend/inprocess/InProcessBackend.h"
#include "support/TestWorld.h"

namespace quillet {
namespace {

using ui::UiSystem;

/// The lobby with its popups, signed in against the in-process backend, its next match held
/// until the popups start it.
struct LobbyPopups : testing::Test {
    // Declared before the world because the machine is attached to it by reference. Members are
    // destroyed in reverse order, so the backend outlives the world even where TearDown does not
    // run.
    std::unique_ptr<backendd::InProcessServer> backend;
    std::unique_ptr<test::TestWorld> world;
    // The same object is handed to the machine's services in SetUp, so a change made by a popup is
    // visible here at once.
    std::shared_ptr<MatchRequest> request = std::make_shared<MatchRequest>();
    std::filesystem::path data;

    // A fatal failure in here makes googletest skip the test body, so tests may rely on backend
    // and world being set.
    void SetUp() override {
        backendd::InProcessServerConfig config;
        config.randomSeed = 5;
        auto created = backendd::InProcessServer::Create(config);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<backendd::InProcessServer>>(created));
        backend = std::move(std::get<std::unique_ptr<backendd::InProcessServer>>(created));
        // The process id keeps test processes that run side by side out of each other's folder.
        // Tests within one process get the same path, so TearDown has to empty it for the next one
        // to count as a first start.
        data = std::filesystem::temp_directory_path() /
               ("quillet-popups-test-" + std::to_string(::getpid()));
        // With hold set the lobby stays put after sign-in. The popups clear it once the player has
        // chosen a match, which is why tests read it as the sign of a started match.
        request->hold = true;
        request->startDelay = 0.1f;
        test::TestWorld::Options o;
        o.machines = 1;
        // Registry, backend and request are in place before the scene is loaded, so that the lobby
        // finds them when it starts. The lambda returns nothing because ASSERT_TRUE compiles only
        // in a void function.
        o.setup = [this](Machine& m, int) {
            RegisterGameComponents(m.content().registry());
            ASSERT_TRUE(BackendChoice::AttachShared(m, *backend, DataPaths(data)).ok());
            m.services().Own<MatchRequest>(request);
            m.scenes().LoadScene("Outgame");
        };
        world = std::make_unique<test::TestWorld>(o);
    }
    void TearDown() override {
        // The world goes first, while the backend and the data folder its machine was given still
        // exist. Only then is the folder removed; the error_code overload reports a failure there
        // instead of throwing out of TearDown.
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }

    Machine& m() { return world->machine(0); }
    // Dereferences the instance directly, so call it only once SetUp has attached the backend.
    ServerNetworkManager& account() { return *ServerNetworkManager::Instance(m()); }
    /// A fresh data folder: the first start asks how to sign in; the player takes the guest.
    bool SignIn() {
        // Three stages, and false from whichever fails: up to 5 seconds for the question to
        // appear, the guest answer, then up to 10 seconds for the lobby to report itself ready.
        if (!world->StepUntil([&] { return test::SignInQuestionAsked(m()); }, 5)) return false;
        if (!test::AnswerSignInQuestion(m(), test::kSignInAsGuest)) return false;
        return world->StepUntil(
            [&] {
                // Looked up anew on every step, since the lobby may not exist yet and a scene load
                // may replace it.
                auto* lobby = m().scenes().FindObjectOfType<MatchRequestPlayer>();
                return lobby && lobby->lobbyReady;
            },
            10);
    }
    /// Signed in under a name, no popup left open.
    void SignInAs(const std::string& name) {
        // A fatal failure here returns from this helper; googletest still marks the test as
        // failed.
        ASSERT_TRUE(SignIn());
        bool done = false;
        // The name goes straight to the account and not through the popup. The failure callback
        // does nothing, so a refused name shows up as the wait below running out after 5 seconds.
        account().SetPlayerName(
            name, [&] { done = true; }, [] {});
        ASSERT_TRUE(world->StepUntil([&] { return done; }, 5));
        // This comes after the name is set because the popup ignores Close while the account has
        // no nickname. The 0.3 seconds let its closing finish, so the test starts on a bare lobby.
        UIManager::FindPopup<UIPopupNickname>(m())->Close();
        world->StepSeconds(0.3);
    }
    bool Press(const std::string& path) { return UiSystem::Press(m(), path); }
    std::string Text(const std::string& path) {
        auto* t = UiSystem::Find<ui::Text>(m(), path);
        return t ? t->text : "<none>";
    }
    // Sets the whole text in one go, replacing what was there. The path has to name an existing
    // input field.
    void Type(const std::string& path, const std::string& text) {
        UiSystem::Find<ui::InputField>(m(), path)->SetText(text);
    }
    // Returns the texts in the order the manager lists its alerts. Comparing the whole vector
    // checks the number of open alerts as well as their wording.
    std::vector<std::string> OpenAlertTexts() {
        std::vector<std::string> out;
        for (auto* a : UIManager::Instance(m())->OpenAlerts()) out.push_back(a->text());
        return out;
    }
};

// Follows the host's path: Battle opens the start popup, Create opens the mode popup, and picking
// a mode fills the request and releases it.
TEST_F(LobbyPopups, TheBattleButtonLeadsToAPrivateRoomUnderTheFullNickname) {
    SignInAs("Mina");
    ASSERT_TRUE(Press("Outgame Main Canvas/Bottom/Battle"));
    EXPECT_TRUE(UIManager::FindPopup<UIPopupStart>(m())->isOpen());
    EXPECT_EQ(Text("Popup Canvas/Start Popup/Panel/Ranked/Desc"),
              m().localisation().Get("UI.Start.Ranked"));
    // Time passes between the presses so that the popup just opened can run its opening.
    world->StepSeconds(0.2);
    ASSERT_TRUE(Press("Popup Canvas/Start Popup/Panel/Friends/Create"));
    EXPECT_EQ(Text("Popup Canvas/Mode Popup/Panel/Team/Label"),
              m().localisation().Get("UI.Mode.Team"));
    world->StepSeconds(0.2);
    ASSERT_TRUE(Press("Popup Canvas/Mode Popup/Panel/Team"));
    // The part after the '#' comes with the account and is not known beforehand, so just the first
    // five characters, "Mina#", are compared. The room must then equal the full name, tail
    // included, which is what a friend enters as nickname and number.
    std::string full = account().Account().nickName;
    ASSERT_EQ(full.substr(0, 5), "Mina#");
    EXPECT_EQ(request->privateRoom, full);
    EXPECT_TRUE(request->create);
    EXPECT_EQ(request->mode, GameplayModeType::TEAM_DEATHMATCH);
    EXPECT_FALSE(request->hold);
    // Both popups close on the way to the match.
    EXPECT_TRUE(UIManager::FindPopup<UIPopupStart>(m())->isClosing);
    // Releasing the hold is enough to leave the lobby: nothing else is pressed before the match
    // scene becomes active.
    ASSERT_TRUE(world->StepUntil([&] { return m().scenes().activeSceneName() == "Ingame"; }, 5));
}

// The counterpart of hosting: the same mode popup, reached through Ranked, must leave the room
// name empty and create false. Those two fields tell matchmaking apart from a private room.
TEST_F(LobbyPopups, ARankedMatchIsPublicMatchmakingInTheChosenMode) {
    SignInAs("Mina");
    UIManager::FindPopup<UIPopupStart>(m())->Open();
    world->StepSeconds(0.2);
    ASSERT_TRUE(Press("Popup Canvas/Start Popup/Panel/Ranked/Play"));
    world->StepSeconds(0.2);
    ASSERT_TRUE(Press("Popup Canvas/Mode Popup/Panel/Io"));
    EXPECT_TRUE(request->privateRoom.empty());
    EXPECT_FALSE(request->create);
    EXPECT_EQ(request->mode, GameplayModeType::F4A_IO);
    EXPECT_FALSE(request->hold);
}

TEST_F(LobbyPopups, TheFriendPopupRemembersItsFieldsAndRefusesWhatIsNotAName) {
    SignInAs("Mina");
    auto* join = UIManager::FindPopup<UIPopupFriendJoin>(m());
    join->Open();
    // The data folder is fresh, so the fields show their defaults here and not remembered values.
    EXPECT_EQ(UiSystem::Find<ui::InputField>(m(), "Popup Canvas/Friend Popup/Panel/Nickname")->text,
              "");
    EXPECT_EQ(UiSystem::Find<ui::InputField>(m(), "Popup Canvas/Friend Popup/Panel/Number")->text,
              "0000");
    // The hyphen makes the nickname invalid while the number is fine. The refusal must raise
    // exactly one alert and leave the request on hold.
    Type("Popup Canvas/Friend Popup/Panel/Nickname", "ab-");
    Type("Popup Canvas/Friend Popup/Panel/Number", "0042");
    ASSERT_TRUE(Press("Popup Canvas/Friend Popup/Panel/Join"));
    EXPECT_EQ(OpenAlertTexts(),
              std::vector<std::string>{m().localisation().Get("UI.Join.Invalid")});
    EXPECT_TRUE(request->hold);
    // Only the nickname is typed again; the number field still holds "0042" from before, and the
    // room name joins both.
    Type("Popup Canvas/Friend Popup/Panel/Nickname", "ab");
    ASSERT_TRUE(Press("Popup Canvas/Friend Popup/Panel/Join"));
    EXPECT_EQ(request->privateRoom, "ab#0042");
    EXPECT_FALSE(request->create);
    // The joining player picks no mode, so the request leaves it unset, unlike the hosting path,
    // which carries the chosen one.
    EXPECT_EQ(request->mode, GameplayModeType::UNSET);
    // Both halves are stored separately on a successful join, under the keys the popup refills its
    // fields from.
    EXPECT_EQ(m().prefs().GetString(UIPopupFriendJoin::kPreviousNickname), "ab");
    EXPECT_EQ(m().prefs().GetString(UIPopupFriendJoin::kPreviousNumber), "0042");
}

// RoomName is static, so the rule is tested without a world. The nickname needs two characters or
// more: "a" is refused and "ab" passes. The number needs four digits: "042" is refused and "0042"
// keeps its leading zeros.
TEST(FriendRoomNames, LettersOfAnyScriptDigitsAndSpacesAndAtLeastFourForTheNumber) {
    struct Case {
        const char* nickname;
        const char* number;
        const char* room;  // null: refused
    };
    // Some literals are split in two because a hex escape takes in every hex digit that follows.
    // Written in one piece, "\x80b" would be read as a single oversized escape instead of a byte
    // and the letter b.
    const Case cases[] = {
        {"ab", "0042", "ab#0042"},
        {"a b", "0042", "a b#0042"},
        {"ab-", "0042", nullptr},
        {"a\xF0\x9F\x98\x80"
         "b",
         "0042", nullptr},  // an emoji
        {"ab", "042", nullptr},
        {"a", "0042", nullptr},
        {"", "0042", nullptr},
        {"  ", "0042", nullptr},
        {"\xD8\xB9\xD9\x84\xD9\x8A", "1234", "\xD8\xB9\xD9\x84\xD9\x8A#1234"},  // Arabic
        {"\xD7\x93\xD7\xA0\xD7\x99", "1234", "\xD7\x93\xD7\xA0\xD7\x99#1234"},  // Hebrew
        // Thai and Devanagari carry vowel signs, combining marks after a letter.
        {"\xE0\xB8\xAA\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB2\xE0\xB8\xA2", "1234",
         "\xE0\xB8\xAA\xE0\xB8\xA1\xE0\xB8\x8A\xE0\xB8\xB2\xE0\xB8\xA2#1234"},
        {"\xE0\xA4\xB0\xE0\xA4\xBE\xE0\xA4\xAE", "1234",
         "\xE0\xA4\xB0\xE0\xA4\xBE\xE0\xA4\xAE#1234"},
        // A mark with no letter before it is not a letter.
        {"\xCC\x81"
         "ab",
         "1234", nullptr},
        // Typed decomposed, joined composed: e + combining acute becomes é.
        {"Zoe\xCC\x81", "1234", "Zo\xC3\xA9#1234"},
    };
    for (const Case& c : cases) {
        auto room = UIPopupFriendJoin::RoomName(c.nickname, c.number);
        EXPECT_EQ(room.has_value(), c.room != nullptr) << c.nickname << " " << c.number;
        // The guard keeps a mismatch already reported above from dereferencing an empty optional
        // or comparing with null.
        if (room && c.room) {
            EXPECT_EQ(*room, c.room);
        }
    }
}

// The limits are pinned from both sides: one letter fails while two Korean syllables pass, and 20
// units pass while 21 fail. A space inside is allowed, but a tab, an underscore and broken UTF-8
// are not.
TEST(Nicknames, TheRulesTheBackendKeepsToo) {
    const std::pair<const char*, bool> cases[] = {
        {"Mina", true},
        {"a", false},
        {"a b", true},
        {"", false},
        {"abcdefghijklmnopqrst", true},    // 20 units: with its tail the backend's longest
        {"abcdefghijklmnopqrstu", false},  // 21
        {"a\tb", false},
        {"Mi_na", false},
        {"\xED\x95\x9C\xEA\xB5\xAD", true},  // 한국
        {"\xE0\xA4\xB0\xE0\xA4\xBE\xE0\xA4\xAE", true},
        {"ab\xFF", false},  // malformed UTF-8
    };
    for (auto [name, ok] : cases) EXPECT_EQ(NameRules::IsValidNickname(name), ok) << name;
}

// Signs in without setting a name, so the lobby brings up the nickname popup by itself. The test
// then goes through every way out of it: the hidden close button, Close, the back key, a bad name
// and a good one.
TEST_F(LobbyPopups, WithoutANicknameTheNicknamePopupCannotBeClosed) {
    ASSERT_TRUE(SignIn());
    world->StepSeconds(0.3);
    auto* popup = UIManager::FindPopup<UIPopupNickname>(m());
    ASSERT_TRUE(popup->isSettled());
    EXPECT_FALSE(
        UiSystem::FindObject(m(), "Popup Canvas/Nickname Popup/Panel/Close")->activeSelf());
    // Close and the back key are both tried before time passes. Had either been accepted, the
    // popup would be closing or gone after 0.3 seconds and no longer settled.
    popup->Close();
    m().input().PressBack();
    world->StepSeconds(0.3);
    EXPECT_TRUE(popup->isSettled());
    // One letter is refused without a request.
    Type("Popup Canvas/Nickname Popup/Panel/Field", "M");
    ASSERT_TRUE(Press("Popup Canvas/Nickname Popup/Panel/Change"));
    EXPECT_EQ(OpenAlertTexts(),
              std::vector<std::string>{m().localisation().Get("UI.Message.nickname_limit")});
    // The alert gets time to open and then to close, so it is out of the way before the next name
    // is entered.
    world->StepSeconds(0.3);
    UIManager::Instance(m())->CloseAllAlert();
    world->StepSeconds(0.3);
    Type("Popup Canvas/Nickname Popup/Panel/Field", "Mi na");
    ASSERT_TRUE(Press("Popup Canvas/Nickname Popup/Panel/Change"));
    // The busy overlay appears in the same call as the press, which shows that this name, unlike
    // the single letter, led to a request.
    EXPECT_TRUE(UIManager::Instance(m())->IsCanvasShowing(UIManager::kLoadingCanvas));
    // Waits for the object to be inactive and not just for the answer, so the closing has finished
    // too. The name is compared without its tail, because the backend's part cannot be predicted.
    ASSERT_TRUE(world->StepUntil([&] { return !popup->gameObject().activeSelf(); }, 5));
    EXPECT_EQ(account().Account().NickNameWithoutTail(), "Mi na");
    EXPECT_FALSE(UIManager::Instance(m())->IsCanvasShowing(UIManager::kLoadingCanvas));
}

// Covers the overlap of two timelines: the answer asks the popup to close while it is still
// opening. The close has to be kept until the opening ends, neither lost nor run at once.
TEST_F(LobbyPopups, ANameTheBackendTakesWhileThePopupStillOpensClosesItOnceOpen) {
    ASSERT_TRUE(SignIn());
    world->StepSeconds(0.3);
    auto* popup = UIManager::FindPopup<UIPopupNickname>(m());
    ASSERT_TRUE(popup->isSettled());
    // A long opening, so the backend's answer certainly arrives before it ends.
    popup->onOffTime = 3.0f;
    popup->Open();
    Type("Popup Canvas/Nickname Popup/Panel/Field", "Mina");
    // Calls the button's handler directly, so the request starts at the very beginning of the
    // three-second opening.
    popup->OnChangeButton();
    ASSERT_TRUE(
        world->StepUntil([&] { return account().Account().NickNameWithoutTail() == "Mina"; }, 2));
    // The wait above ends within 2 seconds, less than the 3 of the opening, so the popup must
    // still be opening although the name is already accepted.
    EXPECT_TRUE(popup->isOpening);
    // Three seconds to open, three to close.
    ASSERT_TRUE(world->StepUntil([&] { return !popup->gameObject().activeSelf(); }, 10));
}

// The last two digits decide before the last one does: 12, 212 and 1,012 end in 12 and take "th",
// while 22 ends in 2 and takes "nd". Numbers from a thousand up carry a separator in front of the
// suffix, as in "1,021st".
TEST(OrdinalSuffixes, EnglishOrdinalsOfTheDecimalText) {
    const std::pair<int, const char*> cases[] = {
        {1, "1st"},     {2, "2nd"},     {3, "3rd"},   {4, "4th"},        {11, "11th"},
        {12, "12th"},   {13, "13th"},   {22, "22nd"}, {101, "101st"},    {111, "111th"},
        {113, "113th"}, {212, "212th"}, {0, "0th"},   {1021, "1,021st"}, {1012, "1,012th"},
    };
    for (auto [n, shown] : cases) EXPECT_EQ(UIPopupResult::RankWithSuffix(n), shown) << n;
}

// Builds a falling score table: Rows(10) runs from P1 with 10000 down to P10 with 1000. Every
// second row is an ally, starting with P2. The count must be at least 3, because the third row is
// marked as the player's own.
std::vector<BattleResult> Rows(int count) {
    std::vector<BattleResult> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows[i].playerName = "P" + std::to_string(i + 1);
        rows[i].score = 1000 * (count - i);
        rows[i].isAlly = i % 2 == 1;
    }
    rows[2].isMine = true;
    return rows;
}

TEST_F(LobbyPopups, TheResultFillsEveryRowShowsTheRatingOnAFadingCoverAndALevelUpOverIt) {
    SignInAs("Mina");
    auto* result = UIManager::FindPopup<UIPopupResult>(m());
    // The checks below trace these values: going from level 4 to 5 triggers the level-up popup,
    // 150 of 200 xp leaves 50 and fills the bar to 0.75, and 37 coins, 120 xp, rating 1612 and
    // rank 111 are shown as given.
    result->OpenWithValues(Rows(10), 4, 5, 6, false, 200, 150, 37, 120, 1612, 111);
    const std::string p = "Popup Canvas/Result Popup/";
    // Ten results go in and rows 1 to 8 are checked, so the list may be longer than the rows
    // looked at here.
    for (int i = 1; i <= 8; ++i) {
        std::string row = p + "Panel/Scores/Row " + std::to_string(i);
        EXPECT_TRUE(UiSystem::FindObject(m(), row)->activeSelf()) << row;
        EXPECT_EQ(Text(row + "/Name"), "P" + std::to_string(i));
    }
    EXPECT_EQ(Text(p + "Panel/Scores/Row 1/Score"), "10000");
    // This row's component supplies the expected colours for all three rows. Row 3 is the player's
    // own, row 2 an ally and row 1 neither, so each of the three colours is covered once.
    auto* rowItem = UiSystem::Find<ListItemScore>(m(), p + "Panel/Scores/Row 3");
    EXPECT_EQ(UiSystem::Find<ui::Text>(m(), p + "Panel/Scores/Row 3/Name")->color,
              rowItem->myColor);
    EXPECT_EQ(UiSystem::Find<ui::Text>(m(), p + "Panel/Scores/Row 2/Name")->color,
              rowItem->allyColor);
    EXPECT_EQ(UiSystem::Find<ui::Text>(m(), p + "Panel/Scores/Row 1/Name")->color,
              rowItem->enemyColor);
    for (const char* rank : {"Panel/Rating/Rank", "Cover/Rank"})
        EXPECT_EQ(Text(p + rank), m().localisation().Format("UI.Result.Rank", {"111th"}));
    EXPECT_EQ(Text(p + "Cover/Rating"), "1612");
    EXPECT_EQ(Text(p + "Panel/Level/Left"), m().localisation().Format("UI.Result.XpLeft", {50}));
    EXPECT_FLOAT_EQ(UiSystem::Find<ui::Image>(m(), p + "Panel/Level/Bar/Fill")->fillAmount, 0.75f);
    EXPECT_EQ(Text(p + "Panel/Rewards/Xp/Value"), "120xp");
    EXPECT_EQ(Text(p + "Panel/Rewards/Coins/Value"), "37 coins");

    // The level changed: the level-up popup opens over the result, announcing one box.
    auto* levelup = UIManager::FindPopup<UIPopupLevelup>(m());
    ASSERT_TRUE(levelup->isOpen());
    EXPECT_GT(levelup->transform().GetSiblingIndex(), result->transform().GetSiblingIndex());
    EXPECT_EQ(Text("Popup Canvas/Levelup Popup/Panel/Level"), "LEVEL 5");
    EXPECT_EQ(Text("Popup Canvas/Levelup Popup/Panel/Reward"),
              m().localisation().Format("UI.Levelup.Reward", {1}));

    // The cover holds a second, fades over the next and is gone.
    auto* cover = UiSystem::Find<ui::AlphaGroup>(m(), p + "Cover");
    // The checkpoints fall at 0.9, 1.5 and 2.2 seconds: still in the hold, about halfway through
    // the fade, and after its end. The bounds at the middle one are wide so that the step size
    // does not matter.
    world->StepSeconds(0.9);
    EXPECT_FLOAT_EQ(cover->alpha, 1.0f);
    world->StepSeconds(0.6);
    EXPECT_GT(cover->alpha, 0.0f);
    EXPECT_LT(cover->alpha, 0.8f);
    world->StepSeconds(0.7);
    EXPECT_FALSE(cover->gameObject().activeSelf());

    // The doubled reward shows twice the amount first shown.
    result->OnSuccessfullyAdded();
    EXPECT_EQ(Text(p + "Panel/Rewards/Coins/Value"), "74 coins");
    // The amount speaks the player's language, with thousands separators.
    m().localisation().SetLanguage("ko");
    // One step gives the text the chance to be rewritten in the new language. The search for
    // "coins" then rules out a translation that still uses the English word, which the comparison
    // with Format would not notice.
    world->Step();
    EXPECT_EQ(Text(p + "Panel/Rewards/Coins/Value"),
              m().localisation().Format("UI.Result.CoinValue", {"74"}));
    EXPECT_EQ(Text(p + "Panel/Rewards/Coins/Value").find("coins"), std::string::npos);
    m().localisation().SetLanguage("en");
    world->Step();
    EXPECT_EQ(UIPopupResult::CoinText(12345), "12,345");

    // A result shorter than the rows leaves the rest as they were; no level change, no level-up.
    levelup->Close();
    result->Close();
    world->StepSeconds(0.3);
    // The equal levels 5 and 5 must not open the level-up popup, and the true flag replaces the
    // remaining xp with the maximum-level text. With three results, row 4 keeps "P4" from the
    // first call.
    result->OpenWithValues(Rows(3), 5, 5, 6, true, 200, 200, 5, 10, 1500, 1);
    EXPECT_EQ(Text(p + "Panel/Scores/Row 4/Name"), "P4");
    EXPECT_EQ(Text(p + "Panel/Level/Left"), m().localisation().Get("UI.Result.MaxLevel"));
    EXPECT_FALSE(levelup->isOpen());
}

// Both popups take their amounts through Refresh after being opened, so calling it again updates a
// popup that is already showing.
TEST_F(LobbyPopups, RewardPopupsWriteTheirAmounts) {
    SignInAs("Mina");
    auto* reward = UIManager::FindPopup<UIPopupGameReward>(m());
    reward->Open();
    reward->Refresh(1234);
    // It counts up to the amount.
    world->StepSeconds(0.3);
    EXPECT_NE(Text("Popup Canvas/Game Reward Popup/Panel/Coins"),
              m().localisation().Format("UI.Shop.Coin", {"1,234"}));
    world->StepSeconds(0.4);
    EXPECT_EQ(Text("Popup Canvas/Game Reward Popup/Panel/Coins"),
              m().localisation().Format("UI.Shop.Coin", {"1,234"}));
    auto* weekly = UIManager::FindPopup<UIPopupWeeklyReward>(m());
    weekly->Open();
    // One box uses the singular text and three the plural. The rating stays at 1623 for both,
    // which shows that the popup writes the box count it is given and does not work it out from
    // the rating.
    for (auto [boxes, key] : {std::pair{1, "UI.Shop.Box.Singular"}, std::pair{3, "UI.Shop.Box"}}) {
        weekly->Refresh(1623, boxes);
        EXPECT_EQ(Text("Popup Canvas/Weekly Reward Popup/Panel/Elo"), "Elo: 1623");
        EXPECT_EQ(Text("Popup Canvas/Weekly Reward Popup/Panel/Boxes/Count"),
                  "x" + std::to_string(boxes));
        EXPECT_EQ(Text("Popup Canvas/Weekly Reward Popup/Panel/Boxes/Text"),
                  m().localisation().Format(key, {boxes}));
    }
    // The rating bands give one to six boxes and join without gaps: 1549 still earns two, 1550
    // earns three. Lower bounds are padded to four digits, and the single-box band takes the
    // singular text.
    std::string info = UIPopupRewardInfo::Description(m());
    EXPECT_EQ(info, m().localisation().Get("UI.RewardInfo.Desc") + "\n\n0001 ~ 1499: " +
                        m().localisation().Format("UI.Shop.Box.Singular", {1}) +
                        "\n1500 ~ 1549: " + m().localisation().Format("UI.Shop.Box", {2}) +
                        "\n1550 ~ 1649: " + m().localisation().Format("UI.Shop.Box", {3}) +
                        "\n1650 ~ 1799: " + m().localisation().Format("UI.Shop.Box", {4}) +
                        "\n1800 ~ 1999: " + m().localisation().Format("UI.Shop.Box", {5}) +
                        "\n2000 ~ 9999: " + m().localisation().Format("UI.Shop.Box", {6}));
}

TEST_F(LobbyPopups, OnTheDesktopTheGamesServiceIsTheDesktopProfileAndTheBuildHasItsNumber) {
    // Put in place before the options popup is opened, because its version text has to contain
    // this build.
    m().services().Own<BuildIdentity>(
        std::make_shared<BuildIdentity>(BuildIdentity{"v1.2-7-gabc"}));
    SignInAs("Mina");
    // The texts checked below are those of the desktop, so running on another platform has to stop
    // the test here.
    ASSERT_EQ(m().device().platform, Platform::Desktop);
    ASSERT_TRUE(Press("Outgame Main Canvas/TopBar/Options"));
    world->StepSeconds(0.3);
    Localisation& texts = m().localisation();
    // The object keeps the path ending in Apple on the desktop as well; its label is what changes
    // with the platform.
    const std::string bind = "Popup Canvas/Options Popup/Panel/Account/Guest/Apple";
    EXPECT_TRUE(UiSystem::FindObject(m(), bind)->activeInHierarchy());
    EXPECT_EQ(Text(bind + "/Label"), texts.Get("UI.Option.BindDesktop"));
    EXPECT_EQ(Text("Popup Canvas/Options Popup/Panel/Account/Guest/Warning"),
              texts.Format("UI.Option.guest_warning", {texts.Get("UI.Option.Desktop")}));
    EXPECT_NE(Text("Popup Canvas/Options Popup/Panel/Version").find(" (Build v1.2-7-gabc)\n"),
              std::string::npos);
    // The first start's question names it the same way.
    auto* method = UIManager::FindPopup<UIPopupSelectAuthMethod>(m());
    // Opened by hand, since a signed-in player is not asked this question again.
    method->Open();
    world->StepSeconds(0.3);
    EXPECT_EQ(Text(test::kSignInWithPlatform + "/Label"), texts.Get("UI.SignIn.Desktop"));
}

// The list position stands for the language: 0 English, 1 Korean, 2 Simplified Chinese. A choice
// in the list is not applied until the alert is confirmed, so stored language and list are checked
// after both answers.
TEST_F(LobbyPopups, ALanguageChangeIsAskedCancelledOrAcceptedWithARestart) {
    SignInAs("Mina");
    auto* options = UIManager::FindPopup<UIPopupOption>(m());
    ASSERT_TRUE(Press("Outgame Main Canvas/TopBar/Options"));
    ASSERT_TRUE(options->isOpen());
    auto* list =
        UiSystem::Find<ui::Dropdown>(m(), "Popup Canvas/Options Popup/Panel/Language/Dropdown");
    EXPECT_EQ(list->options, (std::vector<std::string>{"English", "한국어", "简体中文"}));
    EXPECT_EQ(list->value, 0);
    EXPECT_EQ(UiSystem::Find<ui::Dropdown>(m(), "Popup Canvas/Options Popup/Panel/Server/Dropdown")
                  ->options,
              (std::vector<std::string>{"AUTO", "EU", "AMERICA", "ASIA", "KOREA"}));
    EXPECT_TRUE(Text("Popup Canvas/Options Popup/Panel/Version").starts_with("Version: "));
    EXPECT_NE(
        Text("Popup Canvas/Options Popup/Panel/Version").find("\nNetwork Compatibility Version: 1"),
        std::string::npos);
    EXPECT_EQ(Text("Popup Canvas/Options Popup/Panel/Name/Value"), "Mina");
    // The language in use asks nothing.
    options->OnLangguageDropDown(0);
    EXPECT_TRUE(OpenAlertTexts().empty());
    list->SetValue(1);
    ASSERT_EQ(OpenAlertTexts(),
              std::vector<std::string>{m().localisation().Get("UI.Message.language_change")});
    world->StepSeconds(0.3);
    ASSERT_TRUE(Press("Popup Canvas/Alert Popup 2/Panel/Cancel"));
    // Cancelling must undo the choice in the list too; otherwise it would show Korean while
    // English stays in use.
    EXPECT_EQ(list->value, 0);
    EXPECT_EQ(OptionManager::Instance(m())->Language(), OptionManager::LanguageModeType::en);
    world->StepSeconds(0.3);
    list->SetValue(2);
    world->StepSeconds(0.3);
    // Counted before the confirmation, so the later comparison proves that accepting loaded the
    // lobby again.
    int loads = m().scenes().loadCount("Outgame");
    ASSERT_TRUE(Press("Popup Canvas/Alert Popup 2/Panel/OK"));
    EXPECT_EQ(OptionManager::Instance(m())->Language(), OptionManager::LanguageModeType::zh_chs);
    world->Step(2);
    EXPECT_GT(m().scenes().loadCount("Outgame"), loads);
}

TEST_F(LobbyPopups, SwitchesAndTheServerAreStoredAtOnce) {
    SignInAs("Mina");
    auto* options = UIManager::FindPopup<UIPopupOption>(m());
    options->Open();
    const std::string p = "Popup Canvas/Options Popup/Panel/";
    // Both switches start on in a fresh data folder, so one press turns each off. Sound is left
    // alone and must stay on, which shows that the switches are stored independently.
    ASSERT_TRUE(Press(p + "Music/Toggle"));
    ASSERT_TRUE(Press(p + "Vibration/Toggle"));
    auto* stored = OptionManager::Instance(m());
    EXPECT_FALSE(stored->IsBGMOn());
    EXPECT_FALSE(stored->IsVibrationOn());
    EXPECT_TRUE(stored->IsSoundOn());
    // Position 3 in the server list, counted from AUTO at 0, is ASIA, and the same number is what
    // lands in the preferences.
    UiSystem::Find<ui::Dropdown>(m(), p + "Server/Dropdown")->SetValue(3);
    EXPECT_EQ(stored->Server(), OptionManager::ServerModeType::ASIA);
    EXPECT_EQ(m().prefs().GetInt(OptionManager::kServerKey), 3);
    // A guest is warned and offered the binding to the desktop's games service; the account
    // panel stays hidden.
    EXPECT_TRUE(UiSystem::FindObject(m(), p + "Account/Guest")->activeSelf());
    EXPECT_FALSE(UiSystem::FindObject(m(), p + "Account/Social")->activeSelf());
    EXPECT_EQ(Text(p + "Account/Guest/Warning"),
              m().localisation().Format("UI.Option.guest_warning",
                                        {m().localisation().Get("UI.Option.Desktop")}));
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// Scores fall by 10 from 5000 and positions count from 0, so the first entry is displayed as "#1".
// The names carry a tail like real full nicknames.
std::vector<RankingEntry> Ranking(int count) {
    std::vector<RankingEntry> out;
    for (int i = 0; i < count; ++i)
        out.push_back(
            {"id" + std::to_string(i), "Player" + std::to_string(i) + "#1000", 5000 - 10 * i, i});
    return out;
}

// The extra row depends on two things: the list must hold the full twenty and the player must not
// be in it. Each case varies one of them, so 15 entries stay 15 rows and twenty with the player
// stay 20.
TEST_F(LobbyPopups, AFullTopTwentyWithoutThePlayerGetsTheirRowAsTwentyFirst) {
    SignInAs("Mina");
    auto* board = UIManager::FindPopup<UIPopupLeaderBoard>(m());
    auto& me = account();
    const std::string rows = "Popup Canvas/Leaderboard Popup/Panel/Rows/";
    struct Case {
        int entries;
        bool mineInside;
        int rowsShown;
    };
    for (Case c : {Case{20, false, 21}, Case{15, false, 15}, Case{20, true, 20}}) {
        SCOPED_TRACE(c.entries);
        // The whole list is replaced for each case, so no entry renamed by an earlier one is left
        // behind.
        me.EditAccount().leaderBoardData = Ranking(c.entries);
        // Only the display name is changed and the id stays "id4", so the row is recognised as the
        // player's by the full nickname. Index 4 is the fifth row, checked below as "Row 5".
        if (c.mineInside) me.EditAccount().leaderBoardData[4].displayName = me.Account().nickName;
        me.EditAccount().userRank = 31;
        me.EditAccount().bestScore = 777;
        // Fills the rows from the account data just written, without opening the popup or asking
        // the backend, which would bring its own ranking.
        board->SetLeaderBoard();
        world->Step();
        EXPECT_EQ(board->RowCount(), c.rowsShown);
        EXPECT_EQ(Text(rows + "Row 1/Rank"), "#1");
        EXPECT_EQ(Text(rows + "Row 1/Name"), "Player0#1000");
        EXPECT_EQ(Text(rows + "Row 1/Score"), "5000");
        EXPECT_FALSE(UiSystem::Find<ListItemRank>(m(), rows + "Row 1")->isMine());
        if (c.rowsShown == 21) {
            // The backend's position 31 is the 32nd place.
            EXPECT_EQ(Text(rows + "Row 21/Rank"), "#32");
            EXPECT_EQ(Text(rows + "Row 21/Score"), "777");
            EXPECT_EQ(Text(rows + "Row 21/Name"), me.Account().nickName);
            EXPECT_TRUE(UiSystem::Find<ListItemRank>(m(), rows + "Row 21")->isMine());
        }
        if (c.mineInside) {
            auto* own = UiSystem::Find<ListItemRank>(m(), rows + "Row 5");
            EXPECT_TRUE(own->isMine());
            EXPECT_EQ(UiSystem::Find<ui::Image>(m(), rows + "Row 5/Back")->color,
                      (Color{1.0f, 189 / 255.0f, 58 / 255.0f, 1.0f}));
        }
    }
    // Opened for real it asks the backend under the busy overlay first.
    ASSERT_TRUE(Press("Outgame Main Canvas/Side/Leaderboard"));
    EXPECT_TRUE(UIManager::Instance(m())->IsCanvasShowing(UIManager::kLoadingCanvas));
    // The popup settles only after the answer has arrived, so the overlay must be gone by then.
    // Closing empties the list at once; no step is needed before the count.
    ASSERT_TRUE(world->StepUntil([&] { return board->isSettled(); }, 5));
    EXPECT_FALSE(UIManager::Instance(m())->IsCanvasShowing(UIManager::kLoadingCanvas));
    board->Close();
    EXPECT_EQ(board->RowCount(), 0);
}

// The short code and the unknown one end in the same alert. What tells them apart is the busy
// overlay: absent for eleven characters, showing right after the press for twelve.
TEST_F(LobbyPopups, ACouponCodeOfElevenIsRefusedWithoutARequestAndOneOfTwelveIsSent) {
    SignInAs("Mina");
    auto* coupon = UIManager::FindPopup<UIPopupCoupon>(m());
    ASSERT_TRUE(Press("Outgame Main Canvas/Side/Coupon"));
    world->StepSeconds(0.2);
    const std::string field = "Popup Canvas/Coupon Popup/Panel/Field";
    Type(field, "QUILLET-WEL");  // 11
    ASSERT_TRUE(Press("Popup Canvas/Coupon Popup/Panel/Redeem"));
    EXPECT_FALSE(UIManager::Instance(m())->IsCanvasShowing(UIManager::kLoadingCanvas));
    EXPECT_EQ(OpenAlertTexts(),
              std::vector<std::string>{m().localisation().Get("UI.Message.coupon_failed")});
    world->StepSeconds(0.2);
    // The alert has to be gone before the next code is sent, because the wait after it ends as
    // soon as any alert is open and would otherwise accept this one.
    UIManager::Instance(m())->CloseAllAlert();
    world->StepSeconds(0.2);
    // Twelve characters go to the backend, which knows no such code.
    Type(field, "QUILLET-WELC");
    ASSERT_TRUE(Press("Popup Canvas/Coupon Popup/Panel/Redeem"));
    EXPECT_TRUE(UIManager::Instance(m())->IsCanvasShowing(UIManager::kLoadingCanvas));
    ASSERT_TRUE(world->StepUntil([&] { return !OpenAlertTexts().empty(); }, 5));
    EXPECT_EQ(OpenAlertTexts(),
              std::vector<std::string>{m().localisation().Get("UI.Message.coupon_failed")});
    EXPECT_FALSE(UIManager::Instance(m())->IsCanvasShowing(UIManager::kLoadingCanvas));
    world->StepSeconds(0.2);
    UIManager::Instance(m())->CloseAllAlert();
    world->StepSeconds(0.2);
    // A good code: thanks, an empty field, the popup closed and the coins in the account.
    int coins = account().Account().coin;
    Type(field, "QUILLET-WELCOME-2024");
    ASSERT_TRUE(Press("Popup Canvas/Coupon Popup/Panel/Redeem"));
    ASSERT_TRUE(world->StepUntil([&] { return !OpenAlertTexts().empty(); }, 5));
    EXPECT_EQ(OpenAlertTexts(),
              std::vector<std::string>{m().localisation().Get("UI.Message.thank_you")});
    EXPECT_EQ(account().Account().coin, coins + 500);
    EXPECT_EQ(UiSystem::Find<ui::InputField>(m(), field)->text, "");
    world->StepSeconds(0.3);
    EXPECT_FALSE(coupon->gameObject().activeSelf());
}

// Counts scene loads to follow the cycle: choosing the platform reloads the lobby once, and the
// failed sign-in reloads it a second time to ask again. Between the two the question must be
// absent.
TEST_F(LobbyPopups, APlatformChoiceThatCannotSignInAsksTheQuestionAgainAfterItsWait) {
    // Without a games service on this machine the platform's sign-in fails.
    ASSERT_TRUE(world->StepUntil([&] { return test::SignInQuestionAsked(m()); }, 5));
    ASSERT_TRUE(UiSystem::FindObject(m(), test::kSignInPopup))
        << "the question shows over the black lobby";
    int loads = m().scenes().loadCount("Outgame");
    ASSERT_TRUE(Press(test::kSignInWithPlatform));
    EXPECT_EQ(OptionManager::Instance(m())->LoginMode(),
              OptionManager::LoginModeType::PLATFORM_DEFAULT);
    world->Step(2);
    EXPECT_EQ(m().scenes().loadCount("Outgame"), loads + 1);
    EXPECT_FALSE(test::SignInQuestionAsked(m()));
    ASSERT_TRUE(world->StepUntil([&] { return test::SignInQuestionAsked(m()); }, 11));
    EXPECT_EQ(m().scenes().loadCount("Outgame"), loads + 2);
    // The failed choice is cleared from the options along with the reload; if it stayed stored,
    // the next start would take it again instead of asking.
    EXPECT_EQ(OptionManager::Instance(m())->LoginMode(), OptionManager::LoginModeType::UNSET);
    // The question asked the second time must work like the first: a guest answer leads to a ready
    // lobby and is stored as the login mode.
    ASSERT_TRUE(Press(test::kSignInAsGuest));
    ASSERT_TRUE(world->StepUntil(
        [&] {
            auto* lobby = m().scenes().FindObjectOfType<MatchRequestPlayer>();
            return lobby && lobby->lobbyReady;
        },
        10));
    EXPECT_EQ(OptionManager::Instance(m())->LoginMode(), OptionManager::LoginModeType::GUEST);
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

TEST_F(LobbyPopups, TheNewsLinkGoesToThePageOpenerAndNoLinkHidesItsButton) {
    SignInAs("Mina");
    auto* news = UIManager::FindPopup<UIPopupNews>(m());
    std::vector<std::string> opened;
    // Replaces the page opener with a recorder, so the test sees which address would be opened and
    // no browser starts.
    news->openLink = [&](const std::string& address) { opened.push_back(address); };
    account().EditAccount().newsLink = "";
    news->Open();
    EXPECT_FALSE(UiSystem::FindObject(m(), "Popup Canvas/News Popup/Panel/Link")->activeSelf());
    // Calls the handler although its button is hidden, to show that the handler itself also opens
    // nothing without a link.
    news->OnLinkButton();
    EXPECT_TRUE(opened.empty());
    world->StepSeconds(0.2);
    news->Close();
    world->StepSeconds(0.2);
    // Set while the popup is closed, because it takes over the link when it opens.
    account().EditAccount().newsLink = "https://quillet.example/news/7";
    news->Open();
    EXPECT_EQ(Text("Popup Canvas/News Popup/Panel/Picture/Drawn/Link"),
              "https://quillet.example/news/7");
    ASSERT_TRUE(Press("Popup Canvas/News Popup/Panel/Link"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://quillet.example/news/7"});
}

// Exactly one of the two objects may be active: the picture when the backend delivered one, the
// drawn card otherwise.
TEST_F(LobbyPopups, TheNewsShowsTheBackendsPictureAndTheDrawnCardOnlyWithoutOne) {
    SignInAs("Mina");
    auto* news = UIManager::FindPopup<UIPopupNews>(m());
    const std::string picturePath = "Popup Canvas/News Popup/Panel/Picture/Image";
    const std::string drawnPath = "Popup Canvas/News Popup/Panel/Picture/Drawn";
    struct Case {
        std::string bytes;
        bool picture;
    } cases[] = {{"\x89PNG\r\n\x1a\nthe news of version 3", true}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        account().EditAccount().newsTexture = c.bytes;
        // The version becomes part of the name the picture is kept under, here "news/3", so
        // another version gets an entry of its own.
        account().EditAccount().newsVersion = 3;
        news->Open();
        EXPECT_EQ(UiSystem::FindObject(m(), picturePath)->activeSelf(), c.picture);
        EXPECT_EQ(UiSystem::FindObject(m(), drawnPath)->activeSelf(), !c.picture);
        if (c.picture) {
            EXPECT_EQ(UiSystem::Find<ui::Picture>(m(), picturePath)->picture, "news/3");
            const ui::PictureBank::Entry* kept = ui::PictureBank::Of(m()).Find("news/3");
            ASSERT_NE(kept, nullptr);
            // The bytes are compared as delivered. They start like a PNG but hold no real image,
            // so the check concerns storage and not decoding.
            EXPECT_EQ(*kept->bytes, c.bytes);
        }
        // The popup is closed completely between the cases, so the second one goes through Open
        // again and must undo what the first one showed.
        world->StepSeconds(0.2);
        news->Close();
        world->StepSeconds(0.2);
    }
}

}  // namespace
}  // namespace quillet
