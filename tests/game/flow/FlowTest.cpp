/*
 * Drives the flow layer through simulated machines: scene changes, stored options, the choice of
 * language, the region table and the search for a room. The single-machine tests build a Machine,
 * register the game's components, load the Outgame scene and step once before they fetch a manager
 * through Instance. The matchmaking tests take the machines of a shared world into rooms and then
 * read the captured log and the room state. Tests move time on themselves by stepping, so each
 * expectation is about the state after the last step.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "MatchTestSupport.h"
#include "engine/MemoryPrefs.h"
#include "game/flow/ManagerLoader.h"
#include "game/flow/OptionManager.h"
#include "game/flow/SceneChangeManager.h"
#include "game/match/PlayerPropertyKeys.h"

namespace quillet {
namespace {

TEST(Flow, TiersFromLevels) {
    RealtimeNetworkManager net;
    // Both thresholds are probed from either side: level 2 is still tier 1 and 3 is tier 2, 9 is
    // still tier 2 and 10 is tier 3. Level 40 shows that the top tier goes on well past its
    // threshold.
    const std::pair<int, int> cases[] = {{0, 1}, {2, 1}, {3, 2}, {9, 2}, {10, 3}, {40, 3}};
    for (auto [level, tier] : cases) EXPECT_EQ(net.LevelToTier(level), tier) << level;
}

// Holds one machine that Make can replace, so a single test body can start over with another
// device language or other preferences.
struct FlowMachine : testing::Test {
    std::unique_ptr<Machine> m;
    // Takes ownership of prefs, so a test has to fill them before the call. A second call destroys
    // the previous machine, which leaves pointers taken from it dangling.
    void Make(const std::string& deviceLanguage, std::unique_ptr<PrefsStore> prefs = nullptr) {
        MachineConfig c;
        c.device.language = deviceLanguage;
        c.prefs = std::move(prefs);
        m = std::make_unique<Machine>(std::move(c));
        m->log().setSink({});
        RegisterGameComponents(m->content().registry());
    }
};

TEST_F(FlowMachine, SceneChangesCountWholeSceneLoadsOnly) {
    Make("en");
    // This load goes straight to the scene system and not through the manager, so the count is
    // still 0 further down. The step brings the scene up before the manager is fetched.
    m->scenes().LoadScene("Outgame");
    m->Step(0.02);
    auto* scenes = SceneChangeManager::Instance(*m);
    ASSERT_NE(scenes, nullptr);
    scenes->LoadOutGame(false);    // already there: nothing
    scenes->LoadMapForQuillet(1);  // not in the match shell: nothing
    m->Step(0.02);
    EXPECT_EQ(scenes->NumberOfSceneChanges(), 0);
    scenes->LoadInGame();
    m->Step(0.02);
    EXPECT_EQ(scenes->NumberOfSceneChanges(), 1);
    EXPECT_EQ(scenes->PreviousSceneName(), "Outgame");
    // The number is padded to two digits: 7 becomes 07, while 12 stays as it is.
    EXPECT_EQ(SceneChangeManager::MapSceneName(7), "Map_Tolp_07");
    EXPECT_EQ(SceneChangeManager::MapSceneName(12), "Map_Tolp_12");
    // Leaving the match is a real change and takes the count from 1 to 2. The flag matters in the
    // next call, made when Outgame is already active, which takes it to 3.
    scenes->LoadOutGame(true);
    m->Step(0.02);
    scenes->LoadOutGame(true);  // forced: reloads and counts
    m->Step(0.02);
    EXPECT_EQ(scenes->NumberOfSceneChanges(), 3);
}

TEST_F(FlowMachine, OptionsAreStoredAndReadBack) {
    auto prefs = std::make_unique<MemoryPrefs>();
    prefs->SetInt(OptionManager::kBgmKey, 2);  // only 1 means on
    Make("en", std::move(prefs));
    m->scenes().LoadScene("Outgame");
    m->Step(0.02);
    auto* o = OptionManager::Instance(*m);
    ASSERT_NE(o, nullptr);
    EXPECT_FALSE(o->IsBGMOn());
    // No value was stored for sound, so this is the default.
    EXPECT_TRUE(o->IsSoundOn());
    o->SetIsVibrationOn(false);
    o->SetServer(OptionManager::ServerModeType::ASIA);
    // The setters write through at once. The fallback of -1 tells a key that was never written
    // from a stored 0.
    EXPECT_EQ(m->prefs().GetInt(OptionManager::kVibrationKey, -1), 0);
    EXPECT_EQ(m->prefs().GetInt(OptionManager::kServerKey, -1), 3);
    // Reads the options again from the preferences, so the checks below cover the stored values
    // and not just what the setters left in memory.
    o->LoadData();
    EXPECT_FALSE(o->IsVibrationOn());
    EXPECT_EQ(o->Server(), OptionManager::ServerModeType::ASIA);
}

TEST_F(FlowMachine, LanguageIsChosenOnceFromTheDevice) {
    struct Case {
        std::string device;
        std::string shown;
        bool stored;
    };
    // A device language without a match, such as fr, shows English but stores nothing; a matched
    // one is stored under the name shown, so zh-TW is kept as zh-CHS.
    const Case cases[] = {{"ko", "ko", true}, {"zh-TW", "zh-CHS", true}, {"fr", "en", false}};
    for (const auto& c : cases) {
        Make(c.device);
        m->scenes().LoadScene("Outgame");
        m->Step(0.02);
        EXPECT_EQ(m->localisation().language(), c.shown) << c.device;
        EXPECT_EQ(m->prefs().Has(OptionManager::kLanguageKey), c.stored) << c.device;
    }
    // A stored choice wins over the device; a stored name that is no choice counts as none.
    auto prefs = std::make_unique<MemoryPrefs>();
    prefs->SetString(OptionManager::kLanguageKey, "ko");
    Make("en", std::move(prefs));
    m->scenes().LoadScene("Outgame");
    m->Step(0.02);
    EXPECT_EQ(m->localisation().language(), "ko");
    auto bad = std::make_unique<MemoryPrefs>();
    bad->SetString(OptionManager::kLanguageKey, "klingon");
    Make("ko", std::move(bad));
    m->scenes().LoadScene("Outgame");
    m->Step(0.02);
    EXPECT_EQ(m->localisation().language(), "ko");
    // The store held "klingon" before, so the device's language was not only shown but also
    // written over the unusable name.
    EXPECT_EQ(m->prefs().GetString(OptionManager::kLanguageKey), "ko");
}

TEST_F(FlowMachine, TheServerOptionPicksTheRoomServerFromTheRegionTable) {
    Make("en");
    m->scenes().LoadScene("Outgame");
    m->Step(0.02);
    auto* net = RealtimeNetworkManager::Instance(*m);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->RegionAddress(), "127.0.0.1:5055");
    EXPECT_EQ(net->Version(), 1);
    OptionManager::Instance(*m)->SetServer(OptionManager::ServerModeType::KOREA);
    // The address is the same as before the switch, so this checks that KOREA leads to an address
    // in the table, not that the address moves.
    EXPECT_EQ(net->RegionAddress(), "127.0.0.1:5055");
}

// A region a fleet serves: one connection is given every door, the picked one first.
TEST_F(FlowMachine, AFleetsRegionGivesOneConnectionEveryDoorInTurn) {
    // The process id keeps two test processes running at once from sharing this directory or
    // deleting it under each other.
    const auto root =
        std::filesystem::temp_directory_path() / ("flow-doors-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "client");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the machine reads it.
    std::ofstream(root / "client" / "settings.json")
        << R"({"version": 1, "appId": "quillet", "regions": {"AUTO": ["a:1", "b:2", "c:3"]}})";
    MachineConfig c;
    // The temporary root comes first so that its settings.json is the one used; the default root
    // supplies the rest of the content. Make is not used here because it has no parameter for
    // content roots.
    c.contentRoots = {root, DefaultContentRoot()};
    m = std::make_unique<Machine>(std::move(c));
    m->log().setSink({});
    RegisterGameComponents(m->content().registry());
    m->scenes().LoadScene("Outgame");
    m->Step(0.02);
    auto* net = RealtimeNetworkManager::Instance(*m);
    ASSERT_NE(net, nullptr);
    std::set<std::string> first;
    // Each of the twelve orders must hold all three doors, whichever leads. The leading doors are
    // collected to see that each one comes first at least once.
    for (int i = 0; i < 12; ++i) {
        const std::vector<std::string> order = net->RegionDoorOrder();
        ASSERT_EQ(order.size(), 3u);
        EXPECT_EQ(std::set<std::string>(order.begin(), order.end()),
                  (std::set<std::string>{"a:1", "b:2", "c:3"}));
        first.insert(order.front());
    }
    EXPECT_EQ(first.size(), 3u) << "the clients' first doors spread over the fleet";
    std::filesystem::remove_all(root);
}

struct Matchmaking : testing::Test, test::MatchWorld {
    // Looks for the text anywhere inside each captured line, so it tells that something was logged
    // but not when or how often.
    bool LogHas(int i, const std::string& text) {
        for (auto& e : world->machine(i).log().captured())
            if (e.text.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(Matchmaking, PublicJoinTriesTierAndModeThenModeThenCreatesAndJoinersAdoptTheMode) {
    Build(2, GameplayModeType::F4A_IO);
    for (int i = 0; i < 2; ++i) world->machine(i).log().setLevel(LogLevel::Info);
    ASSERT_TRUE(EnterAndWait(0));
    // The first query asks for tier (C0) and mode (C1), the second drops the tier, and once both
    // have found nothing a room is created with both values.
    EXPECT_TRUE(LogHas(0, "RealtimeNetworkManager.JoinRoomWithQuery: C0 = 1 AND C1 = 3"));
    EXPECT_TRUE(LogHas(0, "RealtimeNetworkManager.JoinRoomWithQuety: C1 = 3"));
    EXPECT_TRUE(LogHas(0, "RealtimeNetworkManager.CreateRoomWithHash: C0 = 1, C1 = 3"));
    // A tier-3 player finds the room by its mode on the second query.
    ServerNetworkManager::Instance(world->machine(1))->EditAccount().level = 12;
    ASSERT_TRUE(EnterAndWait(1));
    EXPECT_EQ(world->room(1).roomName(), world->room(0).roomName());
    EXPECT_FALSE(LogHas(1, "CreateRoomWithHash"));
}

TEST_F(Matchmaking, AFriendRoomIsFoundByFullNameAndAFailedPrivateJoinNeverCreates) {
    Build(2, GameplayModeType::TEAM_DEATHMATCH);
    auto* host = RealtimeNetworkManager::Instance(world->machine(0));
    host->currentRoomName = ServerNetworkManager::Instance(world->machine(0))->Account().nickName;
    host->joinMode = false;
    // The friend first types a wrong name: no room, the reason is kept, nothing is created.
    auto* guest = RealtimeNetworkManager::Instance(world->machine(1));
    guest->currentRoomName = "Nobody#0000";
    guest->joinMode = true;
    // Left unset so that the mode checked at the end can only have come from the room.
    guest->gameplayMode = GameplayModeType::UNSET;
    // This attempt is meant to fail, so the test waits for the disconnect reason and not for a
    // room.
    Enter(1);
    ASSERT_TRUE(world->StepUntil([&] { return !guest->RecentDisconnectReason.empty(); }, 10));
    EXPECT_FALSE(world->room(1).inRoom());
    ASSERT_TRUE(world->StepUntil(
        [&] { return world->machine(1).scenes().activeSceneName() == "Outgame"; }, 5));

    ASSERT_TRUE(EnterAndWait(0));
    guest->currentRoomName = ServerNetworkManager::Instance(world->machine(0))->Account().nickName;
    // The failed attempt sent the guest back to the outgame; the flag is cleared by hand before
    // the second attempt.
    guest->isReturningToOutgame = false;
    ASSERT_TRUE(EnterAndWait(1));
    EXPECT_EQ(world->room(1).roomName(), world->room(0).roomName());
    EXPECT_EQ(guest->GameplayMode(), GameplayModeType::TEAM_DEATHMATCH);  // adopted from the room
}

TEST_F(Matchmaking, SeveralDisconnectionsStartOneReturn) {
    Build(1, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    auto* net = RealtimeNetworkManager::Instance(world->machine(0));
    auto* scenes = SceneChangeManager::Instance(world->machine(0));
    // Entering the room has already changed scenes, so the count is compared with this value and
    // not with 0.
    int before = scenes->NumberOfSceneChanges();
    net->OnDisconnected(room::DisconnectCause::ConnectionLost);
    net->OnDisconnected(room::DisconnectCause::ConnectionLost);
    // Two direct callbacks and one real disconnect make three notices, yet the count may rise by
    // only one. The two seconds that follow leave time for a further return to show up.
    world->room(0).Disconnect();
    world->StepSeconds(2);
    EXPECT_EQ(scenes->NumberOfSceneChanges(), before + 1);
    EXPECT_EQ(world->machine(0).scenes().activeSceneName(), "Outgame");
}

TEST_F(Matchmaking, ARoomWithoutAUsableMapLoadsTheFirstMap) {
    Build(2, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    EXPECT_NE(world->machine(0).scenes().FindScene("Map_Tolp_01"), nullptr);
    // A map of the wrong type is no map: a member who joins plays the first one.
    room::PropertyTable bad;
    bad.Set(RoomPropertyKeys::map, room::Value(std::string("2")));
    world->room(0).SetRoomProperties(bad);
    world->StepSeconds(0.5);
    ASSERT_TRUE(EnterAndWait(1));
    // Makes sure the joiner really received the text value, so that the first map is chosen
    // because of the type and not because the property was absent.
    const room::Value* map = world->room(1).roomProperties().Find(RoomPropertyKeys::map);
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map->get<std::string>(), nullptr);
    EXPECT_NE(world->machine(1).scenes().FindScene("Map_Tolp_01"), nullptr);
}

}  // namespace
}  // namespace quillet
