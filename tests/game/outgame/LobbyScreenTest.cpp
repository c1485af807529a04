/*
 * Tests the lobby screen through its own widgets, found by their canvas paths. The fixture builds
 * one machine with a fresh server and a MatchRequest that is held back. A test signs in, types and
 * presses, then checks what the press wrote into the shared request and, for matchmaking and
 * created rooms, which room the machine ends up in. One test follows the result rows across a
 * lobby reload, and the last checks the name rules without a machine.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/common/BackendChoice.h"
#include "engine/DataPaths.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/GameComponents.h"
#include "game/backend/BackendBinding.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/flow/MatchRequest.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/outgame/LobbyScreenStandIn.h"
#include "game/outgame/OutgameStandIn.h"
#include "server/backend/inprocess/InProcessBackend.h"
#include "support/TestWorld.h"

namespace quillet {
namespace {

using ui::UiSystem;

/// One machine in the lobby with the in-process backend and the loopback room server, holding
/// its match request as the windowed client does until the player presses a button.
struct Lobby : testing::Test {
    // Declared before the world, so it is destroyed after it: the machine is attached to this
    // server.
    std::unique_ptr<backendd::InProcessServer> backend;
    std::unique_ptr<test::TestWorld> world;
    // Shared with the machine's services, so a test sees directly what a button wrote into it.
    std::shared_ptr<MatchRequest> request = std::make_shared<MatchRequest>();
    std::filesystem::path data;

    void SetUp() override {
        backendd::InProcessServerConfig config;
        config.randomSeed = 3;
        auto created = backendd::InProcessServer::Create(config);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<backendd::InProcessServer>>(created));
        backend = std::move(std::get<std::unique_ptr<backendd::InProcessServer>>(created));
        // The process id keeps test programs running side by side out of each other's folder.
        data = std::filesystem::temp_directory_path() /
               ("quillet-lobby-test-" + std::to_string(::getpid()));
        request->hold = true;
        request->startDelay = 0.1f;
        test::TestWorld::Options o;
        o.machines = 1;
        // Runs while the world is being built. A failed ASSERT leaves only this lambda, so the
        // scene is then not loaded and the test goes on with a recorded failure.
        o.setup = [this](Machine& m, int) {
            RegisterGameComponents(m.content().registry());
            ASSERT_TRUE(BackendChoice::AttachShared(m, *backend, DataPaths(data)).ok());
            m.services().Own<MatchRequest>(request);
            m.scenes().LoadScene("Outgame");
        };
        // Comes last, because the setup uses the server, the data folder and the request.
        world = std::make_unique<test::TestWorld>(o);
    }
    void TearDown() override {
        // The machine has to be gone before the folder its data lives in is deleted.
        world.reset();
        std::error_code ec;
        std::filesystem::remove_all(data, ec);
    }

    Machine& m() { return world->machine(0); }
    bool SignIn() {
        return world->StepUntil(
            [&] {
                // Tried in every frame, since the manager may not exist in the first ones. An
                // address that is already set is left alone.
                if (auto* net = RealtimeNetworkManager::Instance(m()))
                    if (net->serverAddress.empty()) net->serverAddress = "loopback";
                auto* lobby = m().scenes().FindObjectOfType<OutgameStandIn>();
                return lobby && lobby->signedIn;
            },
            10);
    }
    LobbyScreenStandIn* screen() { return UiSystem::Find<LobbyScreenStandIn>(m(), "Lobby Canvas"); }
    bool InMatchmaking() {
        // The scene change alone is not enough: the machine must also have entered a room on the
        // loopback server.
        return world->StepUntil(
            [&] { return m().scenes().activeSceneName() == "Ingame" && world->room(0).inRoom(); },
            15);
    }
};

TEST_F(Lobby, EachModeButtonStartsMatchmakingInItsModeUnderTheTypedName) {
    const std::pair<const char*, GameplayModeType> cases[] = {
        {"Lobby Canvas/Modes/QuickPlayIo", GameplayModeType::F4A_IO},
        {"Lobby Canvas/Modes/FreeForAll", GameplayModeType::F4A_DEATHMATCH},
        {"Lobby Canvas/Modes/TeamDeathmatch", GameplayModeType::TEAM_DEATHMATCH},
    };
    for (auto [path, mode] : cases) {
        SCOPED_TRACE(path);
        // The framework has already called SetUp once, so each case first clears that world or the
        // previous case's. The last world is left for the framework's own TearDown.
        TearDown();
        // Replaced before SetUp, which puts the hold on it and hands it to the new machine. The
        // old request has already been released by a press.
        request = std::make_shared<MatchRequest>();
        SetUp();
        world->Step();
        // Before the account is signed in the buttons do nothing.
        EXPECT_FALSE(UiSystem::Press(m(), path));
        ASSERT_TRUE(SignIn());
        world->Step();
        EXPECT_EQ(screen()->statusKey(), "UI.Lobby.Ready");
        UiSystem::Find<ui::InputField>(m(), "Lobby Canvas/Name/Field")->SetText("Mina");
        ASSERT_TRUE(UiSystem::Press(m(), path));
        EXPECT_EQ(request->mode, mode);
        // An empty private room is what marks the request as open matchmaking rather than a friend
        // room.
        EXPECT_TRUE(request->privateRoom.empty());
        EXPECT_EQ(request->nickname, "Mina");
        // A second press while the first is on its way starts nothing more.
        EXPECT_FALSE(UiSystem::Press(m(), path));
        ASSERT_TRUE(InMatchmaking());
        auto* net = RealtimeNetworkManager::Instance(m());
        EXPECT_EQ(net->GameplayMode(), mode);
        EXPECT_TRUE(net->joinMode);
        // The account's nickname carries a tail after the typed name, as in "Mina#" and four more
        // characters, so it is compared without it.
        EXPECT_EQ(ServerNetworkManager::Instance(m())->Account().NickNameWithoutTail(), "Mina");
    }
}

TEST_F(Lobby, FriendRoomsAreCreatedUnderTheFullNicknameAndJoinedByNameAndNumber) {
    ASSERT_TRUE(SignIn());
    world->Step();
    auto* room = UiSystem::Find<ui::InputField>(m(), "Lobby Canvas/Friends/Room");
    ASSERT_NE(room, nullptr);
    // The number is well formed but the name holds a hyphen, so the room is refused and the
    // request stays held.
    room->SetText("ab-#0042");
    EXPECT_FALSE(screen()->JoinFriendRoom());
    EXPECT_EQ(screen()->statusKey(), "UI.Join.Invalid");
    EXPECT_TRUE(request->hold);

    // The blanks around the text are dropped before it is parsed, so the request gets "ab#0042".
    room->SetText("  ab#0042 ");
    ASSERT_TRUE(UiSystem::Press(m(), "Lobby Canvas/Friends/Join"));
    EXPECT_EQ(request->privateRoom, "ab#0042");
    EXPECT_FALSE(request->create);
    EXPECT_FALSE(request->hold);
    EXPECT_EQ(m().prefs().GetString("friend_battle_previous_nickname"), "ab");
    // Kept as text, so the leading zeros survive for the next time the number is shown or joined.
    EXPECT_EQ(m().prefs().GetString("friend_battle_previous_number"), "0042");
}

TEST_F(Lobby, CreatingAFriendRoomNamesItWithTheFullNickname) {
    ASSERT_TRUE(SignIn());
    world->Step();
    // A guest without a name cannot make a room friends could type.
    ASSERT_TRUE(ServerNetworkManager::Instance(m())->Account().NickNameWithoutTail().empty());
    EXPECT_FALSE(screen()->CreateFriendRoom(GameplayModeType::F4A_DEATHMATCH));
    EXPECT_EQ(screen()->statusKey(), "UI.Message.nickname_limit");
    UiSystem::Find<ui::InputField>(m(), "Lobby Canvas/Name/Field")->SetText("Mina");
    ASSERT_TRUE(UiSystem::Press(m(), "Lobby Canvas/Friends/Create"));
    // Unlike joining, creating does not release the request at once: the room takes the account's
    // full nickname, which has a tail only after the backend has accepted the name.
    ASSERT_TRUE(world->StepUntil([&] { return !request->hold; }, 5));
    std::string full = ServerNetworkManager::Instance(m())->Account().nickName;
    ASSERT_EQ(full.substr(0, 5), "Mina#");
    // "Mina#" is five characters and the tail adds four.
    EXPECT_EQ(full.size(), 9u);
    EXPECT_EQ(request->privateRoom, full);
    EXPECT_TRUE(request->create);
    EXPECT_EQ(request->mode, GameplayModeType::F4A_DEATHMATCH);  // the dropdown's default
    ASSERT_TRUE(InMatchmaking());
    auto* net = RealtimeNetworkManager::Instance(m());
    // Without a room this compares an empty string and fails the check instead of throwing.
    EXPECT_EQ(net->CurrentRoomName().value_or(""), full);
    // The creator opens the room rather than joining one, the opposite of the matchmaking test
    // above.
    EXPECT_FALSE(net->joinMode);
}

TEST_F(Lobby, TheLastMatchsRowsStayAfterTheReportClearsThem) {
    world->Step();
    auto* info = PlayerInfoManager::Instance(m());
    ASSERT_NE(info, nullptr);
    BattleResult mine;
    mine.playerName = "Mina";
    mine.isMine = true;
    mine.kills = 3;
    mine.deaths = 1;
    mine.score = 120;
    BattleResult other;
    other.playerName = "Bot";
    other.score = 80;
    // Stored in the manager, not in the scene, so the rows are still there when the lobby loads
    // again.
    info->lastBattleResult = std::vector<BattleResult>{mine, other};
    info->lastBattleGameplayMode = GameplayModeType::F4A_DEATHMATCH;
    // Back from a match: the lobby loads again and reports the pending rows.
    m().scenes().LoadScene("Outgame");
    world->Step();
    GameObject* panel = UiSystem::FindObject(m(), "Lobby Canvas/Result");
    ASSERT_TRUE(panel && panel->activeInHierarchy());
    auto* first = UiSystem::Find<ui::Text>(m(), "Lobby Canvas/Result/Rows/Row0");
    ASSERT_NE(first, nullptr);
    // The number is the row's place in the list, counted from one.
    EXPECT_EQ(first->text, "1. Mina");
    auto* stats = UiSystem::Find<ui::Text>(m(), "Lobby Canvas/Result/Rows/Row0/Stats");
    ASSERT_NE(stats, nullptr);
    // Kills, deaths and then the score, exactly as spaced here.
    EXPECT_EQ(stats->text, "3 / 1   120");
    EXPECT_TRUE(first->bold);
    // What the report does once the backend has the rows.
    info->lastBattleResult.reset();
    world->StepSeconds(0.5);
    // The manager's rows are gone by now, so the screen must be showing a copy of its own.
    EXPECT_EQ(screen()->resultRows().size(), 2u);
    EXPECT_TRUE(panel->activeInHierarchy());
}

TEST(LobbyNames, NamesAndFriendRoomsAsTyped) {
    // A name needs two characters, counted as characters and not as bytes: two Korean syllables
    // pass, a single Latin letter does not. Letters of other scripts and a blank inside are
    // accepted, a hyphen or an emoji is not.
    const std::pair<const char*, bool> names[] = {
        {"Mina", true}, {"ab", true},     {"a", false},    {"", false},    {"Mi na", true},
        {"한국", true}, {"中文名", true}, {"ab-c", false}, {"a😀b", false}, {"Zoë", true},
    };
    for (auto [name, ok] : names) EXPECT_EQ(LobbyScreenStandIn::ValidName(name), ok) << name;

    struct Case {
        const char* typed;
        const char* room;  // null: refused
    };
    // A room is a valid name, "#" and four digits. Blanks at the ends and around the "#" are
    // dropped, while the one inside "Mi na" stays. The refused ones have too few digits, a letter
    // among the digits, a short, bad or absent name, or no "#".
    const Case rooms[] = {
        {"ab#0042", "ab#0042"}, {" Mi na # 1234 ", "Mi na#1234"},
        {"ab#42", nullptr},     {"ab#00x2", nullptr},
        {"a#0042", nullptr},    {"ab0042", nullptr},
        {"ab-#0042", nullptr},  {"#0042", nullptr},
    };
    for (const Case& c : rooms) {
        std::string room;
        bool ok = LobbyScreenStandIn::ParseFriendRoom(c.typed, &room);
        EXPECT_EQ(ok, c.room != nullptr) << c.typed;
        // Skips the text when the answer was already wrong, so a null room is never compared.
        if (ok && c.room) {
            EXPECT_EQ(room, c.room) << c.typed;
        }
    }
}

}  // namespace
}  // namespace quillet
