/*
 * Runs three clients in one simulated world and checks what each sees of a shared room:
 * properties, networked objects, calls, change of master and movement. The fixture connects the
 * machines, lets machine 0 create the room and the other two find it through a lobby filter, and
 * the tests start from there. Nothing travels between machines until the world is stepped, so a
 * check before a step shows what happens locally at once, and a check after it shows what arrived.
 * Listener components record the notifications that the tests compare.
 */
#include <gtest/gtest.h>

#include "services/room/NetworkBehaviour.h"
#include "services/room/NetworkTransform.h"
#include "services/room/NetworkView.h"
#include "services/room/RoomComponents.h"
#include "support/TestWorld.h"

namespace quillet {
namespace {

/// Writes down every room notification it hears.
struct Listener : NetworkBehaviourWithCalls<Listener> {
    std::vector<std::string> heard;
    // Keys in the order they were reported, with their source in front: "room:C1" for the room,
    // "2:hp0" for the member with id 2.
    std::vector<std::string> changedKeys;
    // A count, not a flag, so that a notification delivered twice would show as 2.
    int instantiated = 0;
    int lastHit = 0;
    int lastSender = 0;

    // The text is the name callers pass to Call, so the two must match. The sent arguments fill
    // the parameters before CallInfo: a call with 5 arrives as amount 5, and the sender comes from
    // info.
    static void Calls(RemoteCalls<Listener>& c) { c.on("RPCHit", &Listener::RPCHit); }
    void RPCHit(int amount, const CallInfo& info) {
        lastHit = amount;
        lastSender = info.sender.id();
        heard.push_back("hit");
    }
    void OnJoinedRoom() override { heard.push_back("joined"); }
    void OnPlayerEnteredRoom(RoomMember) override { heard.push_back("entered"); }
    void OnPlayerLeftRoom(RoomMember) override { heard.push_back("left"); }
    void OnMasterClientSwitched(RoomMember m) override {
        heard.push_back("master " + std::to_string(m.id()));
    }
    void OnRoomPropertiesUpdate(const room::PropertyTable& changed) override {
        for (auto& [k, v] : changed) changedKeys.push_back("room:" + k);
    }
    void OnPlayerPropertiesUpdate(RoomMember m, const room::PropertyTable& changed) override {
        for (auto& [k, v] : changed) changedKeys.push_back(std::to_string(m.id()) + ":" + k);
    }
    void OnNetworkInstantiate(const InstantiateInfo&) override { ++instantiated; }
};

struct RoomClientTest : testing::Test {
    std::unique_ptr<test::TestWorld> world;
    // Not owned: the components belong to objects in the machines. The tests take listeners[i] to
    // be on machine i, so setup has to run in machine order.
    std::vector<Listener*> listeners;

    void SetUp() override {
        test::TestWorld::Options o;
        o.machines = 3;
        o.setup = [this](Machine& m, int) {
            RegisterRoomComponents(m.content().registry());
            // The name registered here is the one the template's "type" entry refers to.
            m.content().registry().Register<Listener>("Listener");
            m.content().AddTemplate("Probe", {{"components",
                                               {{{"type", "NetworkView"}},
                                                {{"type", "Listener"}},
                                                {{"type", "NetworkTransform"}}}}});
            // This listener sits on a plain object and hears room events. The ones created with a
            // Probe are separate and are not in the list.
            listeners.push_back(&m.CreateObject("listener").AddComponent<Listener>());
        };
        world = std::make_unique<test::TestWorld>(o);
        for (int i = 0; i < 3; ++i) world->Connect(i, "p" + std::to_string(i));
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a
        // complete room.
        ASSERT_TRUE(world->StepUntil([&] { return world->room(2).isConnected(); }, 5));
        CreateRoomOptions create;
        create.lobbyName = "mainLobby";
        create.initialProperties.Set("C1", room::Value(int32_t{2}));
        // Listing C1 as a lobby key lets the lobby filter "C1 = 2" below match the value 2 set
        // above.
        create.lobbyKeys = {"C1"};
        world->room(0).CreateRoom(create);
        // The room has to exist before the others ask for a random one, or their filter would find
        // nothing to join.
        ASSERT_TRUE(world->StepUntil([&] { return world->room(0).inRoom(); }, 5));
        JoinRandomRoomOptions join;
        join.lobbyName = "mainLobby";
        join.filter = "C1 = 2";
        world->room(1).JoinRandomRoom(join);
        world->room(2).JoinRandomRoom(join);
        ASSERT_TRUE(world->StepUntil(
            [&] { return world->room(1).inRoom() && world->room(2).inRoom(); }, 5));
        world->StepSeconds(0.5);
    }
};

TEST_F(RoomClientTest, WritesReachTheWriterAtOnceAndOthersWithTheChangedKeysOnly) {
    // The first reports on joining carried the room's properties.
    EXPECT_NE(
        std::find(listeners[2]->changedKeys.begin(), listeners[2]->changedKeys.end(), "room:C1"),
        listeners[2]->changedKeys.end());
    RoomMember me = world->room(1).localMember();
    // Joining already reported properties; without clearing, those keys would spoil the exact
    // comparisons below.
    for (auto* l : listeners) l->changedKeys.clear();
    me.SetProperties({{"hp0", room::Value(int32_t{80})}});
    // There is no step between the write and this check, so the writer must be told within
    // SetProperties itself, while machine 0 has heard nothing yet.
    EXPECT_EQ(listeners[1]->changedKeys,
              std::vector<std::string>{std::to_string(me.id()) + ":hp0"});
    EXPECT_TRUE(listeners[0]->changedKeys.empty());
    world->StepSeconds(0.2);
    EXPECT_EQ(listeners[0]->changedKeys,
              std::vector<std::string>{std::to_string(me.id()) + ":hp0"});
    RoomMember seen = world->room(2).FindMember(me.id());
    ASSERT_TRUE(seen);
    ASSERT_NE(seen.properties().Find("hp0"), nullptr);
    EXPECT_EQ(*seen.properties().Find("hp0")->get<int32_t>(), 80);
}

TEST_F(RoomClientTest, ObjectsCallsAndMasterSwitch) {
    GameObject* probe =
        world->room(1).Instantiate("Probe", {1, 2, 3}, kIdentity, 0, {room::Value(int32_t{7})});
    ASSERT_NE(probe, nullptr);
    auto* mine = probe->GetComponent<Listener>();
    EXPECT_EQ(mine->instantiated, 1);  // awake and told before Instantiate returns
    NetworkView* view = probe->GetComponent<NetworkView>();
    EXPECT_TRUE(view->isMine());
    world->StepSeconds(0.3);
    // The view id is the same on every machine, which is how the copy is found from the owner's
    // id.
    NetworkView* copy = world->room(0).FindView(view->viewId);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isMine());
    EXPECT_EQ(copy->instantiationData().size(), 1u);
    EXPECT_EQ(copy->gameObject().GetComponent<Listener>()->instantiated, 1);

    // A call to all runs on the caller at once and on the others later, with the sender stamped.
    copy->Call("RPCHit", CallTarget::All(), 5);
    EXPECT_EQ(copy->gameObject().GetComponent<Listener>()->lastHit, 5);
    world->StepSeconds(0.3);
    EXPECT_EQ(mine->lastHit, 5);
    EXPECT_EQ(mine->lastSender, world->room(0).localMember().id());

    // The master leaves: the lowest remaining id takes over; its objects vanish everywhere.
    GameObject* masterProbe = world->room(0).Instantiate("Probe", {}, kIdentity, 0, {});
    ASSERT_NE(masterProbe, nullptr);
    // The id is kept as a number because the object itself goes away when its owner leaves.
    int masterView = masterProbe->GetComponent<NetworkView>()->viewId;
    world->StepSeconds(0.3);
    // Shows that the copy had arrived, so that not finding it later means it was removed.
    ASSERT_NE(world->room(2).FindView(masterView), nullptr);
    world->room(0).LeaveRoom();
    world->StepSeconds(0.5);
    EXPECT_EQ(world->room(2).FindView(masterView), nullptr);
    // Both sides are members as machine 2 sees them; machine 1 lends just the id to look up.
    EXPECT_EQ(world->room(2).masterClient(),
              world->room(2).FindMember(world->room(1).localMember().id()));
    EXPECT_TRUE(world->room(1).isMasterClient());
}

TEST_F(RoomClientTest, PausedDispatchKeepsEverythingForLater) {
    world->room(2).setDispatchPaused(true);
    world->room(0).localMember().SetProperties({{"a", room::Value(int32_t{1})}});
    world->room(0).localMember().SetProperties({{"b", room::Value(int32_t{2})}});
    // Clearing after the two writes loses nothing, because no step has run since and they cannot
    // have arrived yet.
    listeners[2]->changedKeys.clear();
    world->StepSeconds(0.5);
    EXPECT_TRUE(listeners[2]->changedKeys.empty());
    world->room(2).setDispatchPaused(false);
    // A single step after the pause must hand over both kept changes, in the order they were
    // written.
    world->Step();
    std::string id = std::to_string(world->room(0).localMember().id());
    EXPECT_EQ(listeners[2]->changedKeys, (std::vector<std::string>{id + ":a", id + ":b"}));
}

TEST_F(RoomClientTest, TransformsFollowTheOwner) {
    GameObject* probe = world->room(0).Instantiate("Probe", {0, 0, 0}, kIdentity, 0, {});
    ASSERT_NE(probe, nullptr);
    int viewId = probe->GetComponent<NetworkView>()->viewId;
    world->StepSeconds(0.3);
    for (int i = 0; i < 30; ++i) {
        // The last pass has i = 29, so the owner stops at x = 2.9.
        probe->transform().setPosition({i * 0.1f, 0, 0});
        world->Step();
    }
    // Gives the copy time to catch up with the last position sent.
    world->StepSeconds(0.5);
    NetworkView* copy = world->room(1).FindView(viewId);
    ASSERT_NE(copy, nullptr);
    // The tolerance of 0.05 is half of one 0.1 move, so a copy that stopped one update short, at
    // 2.8, would fail.
    EXPECT_NEAR(copy->transform().position().x, 2.9f, 0.05f);
}

}  // namespace
}  // namespace quillet
