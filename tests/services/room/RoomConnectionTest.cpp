/*
 * Drives complete room clients against an in-process server and checks what each client's copy of
 * the room holds and which events it reports. Most tests take one path: connect through
 * LoopbackWorld, create or join a room, act on one connection, Step the simulated clock so that
 * messages travel, then read the events and room copies of the others. Logs keep growing until
 * Take empties them, so a test that counts events depends on where its last Take stands. Calls
 * that return Ok at once may still be refused by the server, and the refusal is then an event that
 * needs further steps. Two tests put ScriptedServer in the server's place and send it hand-written
 * messages to pass on to a bare RoomConnection.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "LoopbackWorld.h"
#include "server/room/LoopbackTransport.h"

namespace quillet::room {
namespace {

PropertyTable Props(std::initializer_list<PropertyTable::Entry> entries) {
    return PropertyTable(entries);
}

// Only C0 and C1 are named as lobby keys, so filters can match on these two. A further property
// such as "map" still belongs to the room and reaches its members, but a filter on it finds
// nothing.
CreateRoomOptions PublicRoom(PropertyTable props = {}, int32_t maxPlayers = 8) {
    CreateRoomOptions o;
    o.maxPlayers = maxPlayers;
    o.lobbyKeys = {"C0", "C1"};
    o.roomProps = std::move(props);
    return o;
}

JoinRandomOptions Filtered(std::string filter) {
    JoinRandomOptions o;
    o.filter = std::move(filter);
    return o;
}

// Shared by the tests that instantiate a "Character". It mixes text maps, an integer and nesting,
// so comparing the received data with it also checks that nested values survive the trip.
const ValueArray kCharacterData = {Value(TextMap{{"skinName", Value("skin_007_01")}}),
                                   Value(TextMap{{"atk", Value(3)}}), Value(0)};

/// Three connections in one public room: ann (1, the master), bob (2), cid (3).
class ThreeMembers : public ::testing::Test {
protected:
    // Member ids follow the order of entry, so ann has to create the room before bob and then cid
    // join it. The steps let the join notices arrive and Take removes them, so each test starts
    // with empty logs. The ids are asserted because the tests use 1, 2 and 3 as literals.
    void SetUp() override {
        world.Create(a, PublicRoom(Props({{"C0", Value(1)}, {"C1", Value(3)}})));
        ASSERT_TRUE(world.JoinRandom(b, {}));
        ASSERT_TRUE(world.JoinRandom(c, {}));
        world.Step(2);
        for (auto* m : {&a, &b, &c}) world.Take(*m);
        ASSERT_EQ(a.localMemberId(), 1);
        ASSERT_EQ(b.localMemberId(), 2);
        ASSERT_EQ(c.localMemberId(), 3);
    }

    // Declared before the three references, because members are initialised in declaration order
    // and each reference comes from a call on the world.
    LoopbackWorld world;
    RoomConnection& a = world.Connect("ann");
    RoomConnection& b = world.Connect("bob");
    RoomConnection& c = world.Connect("cid");
};

// A write is merged into the writer's own copy first and travels afterwards. Everything before the
// first Step therefore looks at purely local state, and everything after it at what the others
// received.
TEST_F(ThreeMembers, WritesAreLocalAtOnceAndReachOthersWithTheChangedKeysOnly) {
    ASSERT_EQ(a.SetMemberProperties(1, Props({{"score1", Value(4)}})), ErrorCode::Ok);
    ASSERT_EQ(a.SetMemberProperties(1, Props({{"score_bead1", Value(9)}})), ErrorCode::Ok);
    ASSERT_EQ(a.SetRoomProperties(Props({{"start_time", Value(12.0)}, {"timer_mode", Value(1)}})),
              ErrorCode::Ok);
    // The writer's copy holds the values before anything was sent.
    EXPECT_EQ(*a.FindMember(1)->props.Find("score1"), Value(4));
    EXPECT_EQ(*a.room()->props.Find("start_time"), Value(12.0));
    EXPECT_TRUE(b.FindMember(1)->props.empty());

    world.Step(3);
    for (RoomConnection* other : {&b, &c}) {
        // Two calls on the same table stay two events, each naming just its own key, while the
        // single call with two room keys arrives as one event. Batching the two member writes
        // together would break the count of 2.
        auto changes = world.Of<MemberPropertiesChangedEvent>(*other);
        ASSERT_EQ(changes.size(), 2u) << Names(world.log(*other));
        EXPECT_EQ(changes[0].member, 1);
        EXPECT_EQ(changes[0].sender, 1);
        EXPECT_EQ(changes[0].changed.Keys(), std::vector<std::string>{"score1"});
        EXPECT_EQ(changes[1].changed.Keys(), std::vector<std::string>{"score_bead1"});
        auto room = world.Of<RoomPropertiesChangedEvent>(*other);
        ASSERT_EQ(room.size(), 1u);
        EXPECT_EQ(room[0].changed.Keys(), (std::vector<std::string>{"start_time", "timer_mode"}));
        const Value* start = other->room()->props.Find("start_time");
        ASSERT_TRUE(start);
        EXPECT_EQ(start->type(), ValueType::Double) << "an integral double stays a double";
        EXPECT_EQ(*other->FindMember(1)->props.Find("score_bead1"), Value(9));
    }
    EXPECT_TRUE(world.log(a).empty()) << "the writer hears nothing back: " << Names(world.log(a));
}

// View id 5 is not instantiated here. Its owner is worked out from the master role, so it is 1
// while ann is master and becomes 2 on every remaining client once the role has moved to bob.
TEST_F(ThreeMembers, MasterSwitchesToTheLowestRemainingIdWhenTheMasterLeaves) {
    EXPECT_EQ(b.OwnerOf(5), 1) << "scene views belong to the master";
    ASSERT_EQ(a.LeaveRoom(), ErrorCode::Ok);
    world.Step(3);
    for (RoomConnection* other : {&b, &c}) {
        auto left = world.Of<MemberLeftEvent>(*other);
        auto switched = world.Of<MasterSwitchedEvent>(*other);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].member, 1);
        ASSERT_EQ(switched.size(), 1u);
        EXPECT_EQ(switched[0].master, 2);
        EXPECT_EQ(other->masterId(), 2);
    }
    EXPECT_TRUE(b.isMaster());
    EXPECT_EQ(c.OwnerOf(5), 2);

    // A member that vanishes without leaving counts as left.
    world.Take(c);
    // The log of cid was just emptied, so the one switch counted below is the move from 2 to 3,
    // not the earlier one from 1 to 2.
    b.Disconnect();
    world.Step(3);
    auto switched = world.Of<MasterSwitchedEvent>(c);
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0].master, 3);
    EXPECT_TRUE(c.isMaster());
    EXPECT_EQ(c.members().size(), 1u);
}

// Each case names a caller, a target and the connections that must hear the call. A caller that is
// itself among the targets gets no event: Call says so through runLocally and leaves running the
// method to the code that called it. With bob calling All, for example, runLocally is true and
// events appear at ann and cid alone.
TEST_F(ThreeMembers, CallsReachTheirTargetsWithTheSenderTheServerStamped) {
    // The calls below name this object, so it has to be known to all three members before the
    // first one is made. The step spreads it and the Take that follows drops the instantiation
    // events.
    const int32_t view = a.Instantiate("Character", {}, {}, 0, kCharacterData).viewId;
    world.Step(3);
    for (auto* m : {&a, &b, &c}) world.Take(*m);
    const ValueArray hit = {Value(2), Value(0), Value(15), Value(0), Value(true)};

    struct Case {
        RoomConnection* caller;
        CallTarget target;
        int32_t member;
        bool runsLocally;
        std::vector<RoomConnection*> receivers;
    };
    // The member number matters for CallTarget::Member; the cases with another target pass 0.
    const Case cases[] = {
        {&b, CallTarget::Member, 1, false, {&a}},     {&b, CallTarget::All, 0, true, {&a, &c}},
        {&c, CallTarget::Others, 0, false, {&a, &b}}, {&c, CallTarget::Master, 0, false, {&a}},
        {&a, CallTarget::Master, 0, true, {}},  // the master calling the master
        {&b, CallTarget::Member, 2, true, {}},  // a member calling itself
    };
    for (const auto& k : cases) {
        CallResult r = k.caller->Call(view, "RPCReduceHP", k.target, k.member, hit);
        ASSERT_EQ(r.code, ErrorCode::Ok);
        EXPECT_EQ(r.runLocally, k.runsLocally) << CallTargetName(k.target);
        world.Step(3);
        for (auto* m : {&a, &b, &c}) {
            auto calls = world.Of<RemoteCallEvent>(*m);
            // Checked on all three connections, the caller included, so a call that reaches one
            // member too many fails just as a lost one does.
            const bool expected =
                std::find(k.receivers.begin(), k.receivers.end(), m) != k.receivers.end();
            ASSERT_EQ(calls.size(), expected ? 1u : 0u)
                << CallTargetName(k.target) << " from " << k.caller->localMemberId() << " at "
                << m->localMemberId();
            if (expected) {
                EXPECT_EQ(calls[0].sender, k.caller->localMemberId());
                EXPECT_EQ(calls[0].viewId, view);
                EXPECT_EQ(calls[0].method, "RPCReduceHP");
                EXPECT_EQ(calls[0].args, hit);
            }
            // Emptied after each case. Otherwise ann, who receives both the first call (to member
            // 1) and the second (to All), would show two calls in the second case where one is
            // expected.
            world.Take(*m);
        }
    }
    // The refusal is the return value of Call itself, with no step in between, so the caller
    // decides it from the objects it knows.
    EXPECT_EQ(b.Call(999'999, "RPCAddHP", CallTarget::All, 0, {}).code, ErrorCode::UnknownObject);
}

// The three forbidden writes all return Ok, because the client merges and sends them without
// judging the permission. The server's answers come back after the steps as one ErrorEvent each,
// together with the values that undo the local merge.
TEST_F(ThreeMembers, RefusedWritesAreAnsweredAndTheWritersCopyRestored) {
    // A member that is not the master writes room properties: refused.
    ASSERT_EQ(b.SetRoomProperties(Props({{"timer_mode", Value(3)}, {"C0", Value(2)}})),
              ErrorCode::Ok);
    EXPECT_EQ(*b.room()->props.Find("C0"), Value(2)) << "merged locally at once";
    // ... and another member's table.
    ASSERT_EQ(b.SetMemberProperties(3, Props({{"hp0", Value(0)}})), ErrorCode::Ok);
    // ... and the open flag.
    ASSERT_EQ(b.SetRoomOpen(false), ErrorCode::Ok);
    world.Step(3);

    auto errors = world.Of<ErrorEvent>(b);
    ASSERT_EQ(errors.size(), 3u) << Names(world.log(b));
    // The errors come in the order of the writes: index 0 is the room properties, index 1 the
    // table of member 3, whose id is the subject, and index 2 the open flag.
    for (const auto& e : errors) EXPECT_EQ(e.code, ErrorCode::PermissionDenied);
    EXPECT_EQ(errors[0].request, msg::MessageType::SetProperties);
    EXPECT_EQ(errors[1].subject, 3);
    EXPECT_EQ(errors[2].request, msg::MessageType::SetRoomOpen);
    EXPECT_EQ(b.room()->props, a.room()->props) << "restored from the server";
    EXPECT_TRUE(b.FindMember(3)->props.empty());
    EXPECT_TRUE(b.room()->open);
    auto restored = world.Of<RoomPropertiesChangedEvent>(b);
    ASSERT_EQ(restored.size(), 1u);
    // Sender 0 is no member's id. It marks values that come from the server itself, as in the
    // first report a joiner gets.
    EXPECT_EQ(restored[0].sender, 0);
    // The write listed timer_mode before C0 and the keys are expected the other way round, so the
    // order of Keys() must not be taken for the order of writing.
    EXPECT_EQ(restored[0].changed.Keys(), (std::vector<std::string>{"C0", "timer_mode"}));
    // The room had no timer_mode before the write, so undoing it means removing the key, and a
    // removal is reported as a null value. C0 on the other hand simply returns to 1.
    EXPECT_TRUE(restored[0].changed.Find("timer_mode")->isNull())
        << "a restored key that was not there";
    // A refused write stays between its writer and the server: the others see neither the
    // forbidden values nor their withdrawal.
    for (auto* m : {&a, &c}) {
        EXPECT_TRUE(world.log(*m).empty()) << Names(world.log(*m));
    }

    // The master may write a member's table (team assignment) and close the room.
    ASSERT_EQ(a.SetMemberProperties(2, Props({{"team0", Value(1)}})), ErrorCode::Ok);
    ASSERT_EQ(a.SetRoomOpen(false), ErrorCode::Ok);
    world.Step(3);
    for (auto* m : {&b, &c}) {
        // The log of bob still holds what followed his refused writes, so the newest change is
        // looked at here instead of a count.
        auto changes = world.Of<MemberPropertiesChangedEvent>(*m);
        ASSERT_FALSE(changes.empty()) << Names(world.log(*m));
        EXPECT_EQ(changes.back().member, 2);
        EXPECT_EQ(changes.back().sender, 1);
        EXPECT_FALSE(m->room()->open);
    }
    EXPECT_EQ(*b.FindMember(2)->props.Find("team0"), Value(1));
}

// Three callers try the same kind of removal: cid, who is neither owner nor master, then ann, who
// is master but not owner. Destroy judges this from the local copy and returns the answer at once.
TEST_F(ThreeMembers, ObjectsNeedTheirOwnerOrTheMasterToBeDestroyed) {
    const int32_t mine = b.Instantiate("Mine", {1, 0, 2}, {}, 0, {Value(2)}).viewId;
    world.Step(3);
    ASSERT_TRUE(c.FindObject(mine));
    EXPECT_EQ(c.Destroy(mine), ErrorCode::PermissionDenied);
    // The steps after the refusal give a wrongly sent message time to arrive, so finding the
    // object at ann and cid afterwards shows that nothing went out.
    world.Step(3);
    ASSERT_TRUE(a.FindObject(mine));
    ASSERT_TRUE(c.FindObject(mine));
    EXPECT_EQ(a.Destroy(mine), ErrorCode::Ok) << "the master may";
    // The caller's copy loses the object before any step, just as property writes show at once in
    // the writer's copy.
    EXPECT_FALSE(a.FindObject(mine));
    world.Step(3);
    for (auto* m : {&b, &c}) {
        EXPECT_FALSE(m->FindObject(mine));
        auto destroyed = world.Of<ObjectDestroyedEvent>(*m);
        ASSERT_EQ(destroyed.size(), 1u);
        EXPECT_EQ(destroyed[0].viewId, mine);
        // The event names the owner, bob (2), although ann (1) destroyed the object.
        EXPECT_EQ(destroyed[0].owner, 2);
    }
    EXPECT_EQ(a.Destroy(7), ErrorCode::UnknownObject) << "scene objects are not destroyed";
}

// Ownership is checked on the sending side: ann's update is accepted, and bob's for the same view
// is refused before it leaves. Each of the others therefore gets exactly one update, stamped with
// sender 1, and ann gets none of her own back.
TEST_F(ThreeMembers, TransformUpdatesGoToTheOthersFromTheOwnerOnly) {
    const int32_t view = a.Instantiate("Character", {}, {}, 0, kCharacterData).viewId;
    world.Step(3);
    // The whole state is compared on arrival, the time included, so each field has to come through
    // the wire unchanged.
    const TransformState state{{1, 2, 3}, {0, 1, 0, 0}, {1, 1, 1},
                               {4, 0, 0}, false,        a.serverTime()};
    ASSERT_EQ(a.SendTransform(view, state), ErrorCode::Ok);
    EXPECT_EQ(b.SendTransform(view, state), ErrorCode::PermissionDenied);
    world.Step(3);
    for (auto* m : {&b, &c}) {
        auto updates = world.Of<TransformUpdateEvent>(*m);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].sender, 1);
        EXPECT_EQ(updates[0].state, state);
    }
    EXPECT_TRUE(world.Of<TransformUpdateEvent>(a).empty());
}

// A joiner gets no history, just the present state, dressed as ordinary change events. Code that
// reacts to changes can thus build its view from these events without a special path for joining.
TEST(RoomConnectionTest, FirstReportsOnJoiningCarryEverythingAlreadyThere) {
    LoopbackWorld world;
    RoomConnection& a = world.Connect("ann");
    world.Create(a, PublicRoom(Props({{"C0", Value(1)}, {"C1", Value(3)}, {"map", Value(1)}})));
    // Written before bob connects, so the value can reach him in no other way than through the
    // report on joining.
    a.SetMemberProperties(1, Props({{"hp0", Value(100)}}));
    world.Step(2);
    world.Take(a);

    RoomConnection& b = world.Connect("bob");
    JoinRandomOptions join;
    join.playerProps = Props({{"mmr_elo0", Value(1480)}});
    ASSERT_TRUE(world.JoinRandom(b, join));
    world.Step(2);
    const auto events = world.Take(b);
    // The order is fixed: the join itself, the room's properties, then the member tables by id,
    // ann's (1) before bob's own (2). The indexes below rely on it, and std::get throws if another
    // event stands in that place.
    ASSERT_EQ(events.size(), 4u) << Names(events);
    EXPECT_TRUE(std::holds_alternative<JoinedRoomEvent>(events[0]));
    const auto& room = std::get<RoomPropertiesChangedEvent>(events[1]);
    EXPECT_EQ(room.sender, 0);
    EXPECT_EQ(room.changed.Keys(), (std::vector<std::string>{"C0", "C1", "map"}));
    const auto& ann = std::get<MemberPropertiesChangedEvent>(events[2]);
    EXPECT_EQ(ann.member, 1);
    EXPECT_EQ(*ann.changed.Find("hp0"), Value(100));
    const auto& bob = std::get<MemberPropertiesChangedEvent>(events[3]);
    EXPECT_EQ(bob.member, 2);
    EXPECT_EQ(b.FindMember(1)->nickname, "ann");

    // To ann the same join is two events. The properties that bob handed in with his request come
    // after the event that makes him known, so a handler can already look up member 2 when they
    // arrive.
    const auto atA = world.Take(a);
    ASSERT_EQ(atA.size(), 2u) << Names(atA);
    EXPECT_EQ(std::get<MemberJoinedEvent>(atA[0]).member, 2);
    EXPECT_EQ(*std::get<MemberPropertiesChangedEvent>(atA[1]).changed.Find("mmr_elo0"),
              Value(1480));
}

// Four objects are made and one is destroyed before cid joins, so that a late joiner can be
// checked to see the survivors and nothing of the destroyed one. Then bob leaves, which must take
// away what he still owns and nothing else.
TEST(RoomConnectionTest, LeaversObjectsVanishEverywhereAndLateJoinersSeeTheLiveOnes) {
    LoopbackWorld world;
    RoomConnection& a = world.Connect("ann");
    RoomConnection& b = world.Connect("bob");
    world.Create(a, PublicRoom());
    ASSERT_TRUE(world.JoinRandom(b, {}));
    world.Step(2);

    InstantiateResult hero = a.Instantiate("Character", {1, 0, 1}, {}, 0, kCharacterData);
    ASSERT_EQ(hero.code, ErrorCode::Ok);
    // Each member numbers its objects within its own range. For member 1 that is from 1 *
    // kViewIdsPerMember up to, but not including, 2 * kViewIdsPerMember, which is why the id is
    // known before the server has answered.
    EXPECT_GE(hero.viewId, 1 * kViewIdsPerMember);
    EXPECT_LT(hero.viewId, 2 * kViewIdsPerMember);
    ASSERT_TRUE(a.FindObject(hero.viewId)) << "usable on the next line";
    const ValueArray botData = {Value(TextMap{{"skinName", Value("skin_003_01")}}),
                                Value(TextMap{}), Value(3)};
    const int32_t bot = b.Instantiate("Character", {}, {}, 0, botData).viewId;
    const int32_t mine = b.Instantiate("Mine", {}, {}, 0, {}).viewId;
    const int32_t later = a.Instantiate("Box", {}, {}, 1, {Value(Vector3{0, 1, 0})}).viewId;
    world.Step(2);
    ASSERT_EQ(b.Destroy(mine), ErrorCode::Ok);
    world.Step(3);
    // Counts bob's two objects, the bot and the mine. The objects ann made herself, the hero and
    // the box, give her no event.
    EXPECT_TRUE(world.Of<ObjectInstantiatedEvent>(a).size() == 2) << Names(world.log(a));

    RoomConnection& c = world.Connect("cid");
    ASSERT_TRUE(world.JoinRandom(c, {}));
    world.Step(3);
    auto seen = world.Of<ObjectInstantiatedEvent>(c);
    // Four made less the destroyed mine leaves three, and they are replayed in the order hero,
    // bot, box. The mine must not appear, not even as a pair of creation and destruction.
    ASSERT_EQ(seen.size(), 3u) << Names(world.log(c));
    EXPECT_EQ(seen[0].object.viewId, hero.viewId);
    EXPECT_EQ(seen[0].object.owner, 1);
    EXPECT_EQ(seen[0].object.resource, "Character");
    EXPECT_EQ(seen[0].object.position, (Vector3{1, 0, 1}));
    EXPECT_EQ(seen[0].object.data, kCharacterData);
    EXPECT_EQ(seen[1].object.viewId, bot);
    EXPECT_EQ(seen[1].object.data, botData);
    EXPECT_EQ(seen[2].object.viewId, later);
    EXPECT_EQ(seen[2].object.group, 1);

    world.Take(a);
    world.Take(c);
    ASSERT_EQ(b.LeaveRoom(), ErrorCode::Ok);
    world.Step(3);
    for (auto* m : {&a, &c}) {
        auto destroyed = world.Of<ObjectDestroyedEvent>(*m);
        // Of bob's objects just the bot was left, so there is one event and the mine is not
        // reported a second time. The hero and the box, both owned by ann, remain and make up the
        // 2 objects counted below.
        ASSERT_EQ(destroyed.size(), 1u) << Names(world.log(*m));
        EXPECT_EQ(destroyed[0].viewId, bot);
        EXPECT_FALSE(m->FindObject(bot));
        EXPECT_TRUE(m->FindObject(hero.viewId));
        EXPECT_EQ(m->objects().size(), 2u);
    }
}

// The joins build on each other. The first two rooms start equal with one member each, so j1 goes
// to the older one; that makes it the fuller, so j2 follows; closing it then sends j3 to the
// second room. Changing one join changes what the later ones should find.
TEST(RoomConnectionTest, FillRoomOrderPicksTheFullestOpenRoomThenTheOldest) {
    LoopbackWorld world;
    std::vector<RoomConnection*> hosts;
    const PropertyTable props[] = {Props({{"C0", Value(1)}, {"C1", Value(1)}}),
                                   Props({{"C0", Value(1)}, {"C1", Value(1)}}),
                                   Props({{"C0", Value(2)}, {"C1", Value(1)}, {"map", Value(1)}})};
    for (int i = 0; i < 3; ++i) {
        hosts.push_back(&world.Connect("host" + std::to_string(i)));
        world.Create(*hosts.back(), PublicRoom(props[i]));
    }
    auto roomOf = [&](RoomConnection& c) { return c.room() ? c.room()->name : std::string("-"); };
    const std::string first = roomOf(*hosts[0]), second = roomOf(*hosts[1]),
                      third = roomOf(*hosts[2]);
    EXPECT_NE(first, second);

    RoomConnection& j1 = world.Connect("j1");
    ASSERT_TRUE(world.JoinRandom(j1, Filtered("C0 = 1 AND C1 = 1")));
    EXPECT_EQ(roomOf(j1), first) << "equally full: the oldest";
    RoomConnection& j2 = world.Connect("j2");
    ASSERT_TRUE(world.JoinRandom(j2, Filtered("C0 = 1 AND C1 = 1")));
    EXPECT_EQ(roomOf(j2), first) << "the fullest";
    ASSERT_EQ(hosts[0]->SetRoomOpen(false), ErrorCode::Ok);
    // The closing has to reach the server before j3 asks, since matching goes by the server's
    // state and not by the host's copy.
    world.Step(2);
    RoomConnection& j3 = world.Connect("j3");
    // By its values this filter fits the first two rooms, both with C0 = 1, and leaves out the
    // third with C0 = 2. The first is closed, so the second is the one room left.
    ASSERT_TRUE(world.JoinRandom(j3, Filtered("C1 = 1 AND C0 < 2")));
    EXPECT_EQ(roomOf(j3), second) << "closed rooms take no joins";
    RoomConnection& j4 = world.Connect("j4");
    // One true side of the OR is enough: no room has C0 = 9, and the third has C0 = 2.
    ASSERT_TRUE(world.JoinRandom(j4, Filtered("C0 = 2 OR C0 = 9")));
    EXPECT_EQ(roomOf(j4), third);

    struct Refused {
        JoinRandomOptions options;
        ErrorCode code;
    };
    // The filter alone would match the second room, which is open and has C0 = 1. It fails on the
    // size, since the rooms were created for 8 players and 4 are asked for.
    JoinRandomOptions wrongSize = Filtered("C0 = 1");
    wrongSize.expectedMaxPlayers = 4;
    // Two kinds of failure are told apart. A filter that is well formed but fits no room gives
    // NoMatchFound, even for "map", which the third room does hold. Comparing C0 with a text gives
    // InvalidFilter instead.
    const Refused refused[] = {
        {Filtered("C0 = 3"), ErrorCode::NoMatchFound},
        {Filtered("map = 1"), ErrorCode::NoMatchFound},  // not lobby-visible
        {wrongSize, ErrorCode::NoMatchFound},
        {Filtered("C0 = 'gold'"), ErrorCode::InvalidFilter},
    };
    RoomConnection& probe = world.Connect("probe");
    for (const auto& r : refused) {
        // One connection serves all the cases, so its log is emptied for each and one failure is
        // expected every time. It can be used again because a failed join brings it back to
        // ConnectedToMaster.
        world.Take(probe);
        EXPECT_FALSE(world.JoinRandom(probe, r.options)) << r.options.filter;
        auto failed = world.Of<JoinFailedEvent>(probe);
        ASSERT_EQ(failed.size(), 1u) << r.options.filter;
        EXPECT_EQ(failed[0].code, r.code) << r.options.filter << ": " << failed[0].message;
        EXPECT_FALSE(failed[0].message.empty());
        EXPECT_EQ(probe.state(), ClientState::ConnectedToMaster);
    }
}

// Join-random passes a hidden room by, even the fullest; its name still finds it. Only the
// master shows or hides it, and a room shown again is matched again.
TEST(RoomConnectionTest, AHiddenRoomIsJoinedByNameOnlyUntilItsMasterShowsIt) {
    LoopbackWorld world;
    RoomConnection& hider = world.Connect("hider");
    // Has the same C0 = 1 as the visible room created later, so the filter fits both and the
    // choice between them depends on visibility and on how full they are.
    CreateRoomOptions hidden = PublicRoom(Props({{"C0", Value(1)}}));
    hidden.visible = false;
    world.Create(hider, hidden);
    ASSERT_FALSE(hider.room()->visible);
    const std::string hiddenRoom = hider.room()->name;
    RoomConnection& friendly = world.Connect("friend");
    ASSERT_EQ(friendly.JoinRoom(hiddenRoom), ErrorCode::Ok);
    // JoinRoom merely starts the join, and its Ok says nothing about the outcome. The state leaves
    // Joining on success and on failure alike, so it is checked separately afterwards.
    world.StepUntil([&] { return friendly.state() != ClientState::Joining; });
    ASSERT_EQ(friendly.state(), ClientState::Joined);
    EXPECT_FALSE(friendly.room()->visible) << "a joiner learns the flag";
    RoomConnection& other = world.Connect("other");
    world.Create(other, PublicRoom(Props({{"C0", Value(1)}})));
    const std::string shownRoom = other.room()->name;

    RoomConnection& probe = world.Connect("probe");
    // Joins at random, notes the room's name and leaves again, giving "-" when nothing matched.
    // Leaving matters: the hidden room has two members and the other one, and a probe that stayed
    // would upset this for the next call. The name is copied before LeaveRoom, and the first Step
    // lets a visibility change made just before reach the server.
    auto matched = [&] {
        world.Step(2);
        const bool joined = world.JoinRandom(probe, Filtered("C0 = 1"));
        std::string room = joined ? probe.room()->name : "-";
        if (joined) {
            probe.LeaveRoom();
            world.Step(2);
        }
        return room;
    };
    EXPECT_EQ(matched(), shownRoom) << "the fuller room is hidden";

    // A member may not show it: it is told, and its copy is put back.
    ASSERT_EQ(friendly.SetRoomVisible(true), ErrorCode::Ok);
    world.Step(4);
    auto errors = world.Of<ErrorEvent>(friendly);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, ErrorCode::PermissionDenied);
    EXPECT_EQ(errors[0].request, msg::MessageType::SetRoomVisible);
    EXPECT_FALSE(friendly.room()->visible);
    EXPECT_EQ(matched(), shownRoom);

    ASSERT_EQ(hider.SetRoomVisible(true), ErrorCode::Ok);
    world.Step(4);
    // The log has not been emptied since the refused attempt, so the newest report is read instead
    // of counting them.
    auto told = world.Of<RoomVisibleChangedEvent>(friendly);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.back().visible);
    EXPECT_TRUE(friendly.room()->visible);
    EXPECT_EQ(matched(), hiddenRoom) << "shown again: the fullest";
    ASSERT_EQ(hider.SetRoomVisible(false), ErrorCode::Ok);
    // No step is needed between hiding the room and this line, because matched() steps before it
    // joins.
    EXPECT_EQ(matched(), shownRoom);
    ASSERT_EQ(other.SetRoomVisible(false), ErrorCode::Ok);
    EXPECT_EQ(matched(), "-") << "every room hidden";
    auto failed = world.Of<JoinFailedEvent>(probe);
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.back().code, ErrorCode::NoMatchFound);
}

// With a limit of 2, ann as creator and bob fill the room. A full room looks different depending
// on how it is asked for: the random join finds no match, while the join by name is told GameFull.
TEST(RoomConnectionTest, FullRoomsTakeNoJoins) {
    LoopbackWorld world;
    RoomConnection& a = world.Connect("ann");
    world.Create(a, PublicRoom(Props({{"C0", Value(1)}}), 2));
    RoomConnection& b = world.Connect("bob");
    ASSERT_TRUE(world.JoinRandom(b, {}));
    RoomConnection& c = world.Connect("cid");
    EXPECT_FALSE(world.JoinRandom(c, {}));
    ASSERT_EQ(c.JoinRoom(a.room()->name), ErrorCode::Ok);
    world.StepUntil([&] { return c.state() != ClientState::Joining; });
    auto failed = world.Of<JoinFailedEvent>(c);
    // Both attempts are in the same log, so index 0 is the random join and index 1 the one by
    // name.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1].code, ErrorCode::GameFull);
    EXPECT_EQ(failed[1].kind, JoinKind::ByName);
}

// A private room here is an ordinary visible room placed in a lobby of its own. Knowing the
// lobby's name and kind is what finds it, and the three refused joins of cid each get one part of
// that wrong.
TEST(RoomConnectionTest, PrivateRoomsAreFoundThroughTheDefaultLobbyNamedAfterThem) {
    LoopbackWorld world;
    RoomConnection& a = world.Connect("ann");
    CreateRoomOptions create = PublicRoom(Props({{"C1", Value(2)}}));
    create.lobby = "ann#1234";
    create.lobbyKind = LobbyKind::Default;
    world.Create(a, create);

    JoinRandomOptions friendJoin;
    friendJoin.lobby = "ann#1234";
    friendJoin.lobbyKind = LobbyKind::Default;
    RoomConnection& b = world.Connect("bob");
    ASSERT_TRUE(world.JoinRandom(b, friendJoin));
    EXPECT_EQ(b.room()->name, a.room()->name);
    EXPECT_EQ(*b.room()->props.Find("C1"), Value(2)) << "the joiner adopts the room's mode";

    RoomConnection& c = world.Connect("cid");
    EXPECT_FALSE(world.JoinRandom(c, {})) << "public matchmaking never finds a private room";
    JoinRandomOptions otherFriend = friendJoin;
    otherFriend.lobby = "bob#1";
    EXPECT_FALSE(world.JoinRandom(c, otherFriend));
    // The condition is true for this room, whose C1 is 2, and the lobby is the right one. The join
    // still fails, with InvalidFilter, because a lobby of this kind takes no filter.
    JoinRandomOptions filtered = friendJoin;
    filtered.filter = "C1 = 2";
    EXPECT_FALSE(world.JoinRandom(c, filtered));
    auto failed = world.Of<JoinFailedEvent>(c);
    ASSERT_EQ(failed.size(), 3u);
    // The failures stand in the order of the attempts: the public lobby, the lobby of another
    // name, then the filter.
    EXPECT_EQ(failed[0].code, ErrorCode::NoMatchFound);
    EXPECT_EQ(failed[1].code, ErrorCode::NoMatchFound);
    EXPECT_EQ(failed[2].code, ErrorCode::InvalidFilter);
}

// The game version separates rooms completely: even with the exact name, version 18 is told that
// the room does not exist. The last join, by name from version 17, shows that the room was there
// all the time.
TEST(RoomConnectionTest, DifferentVersionsNeverMeet) {
    LoopbackWorld world;
    RoomConnection& a = world.Connect("ann", "17");
    world.Create(a, PublicRoom());
    const std::string name = a.room()->name;
    RoomConnection& b = world.Connect("bob", "18");
    EXPECT_FALSE(world.JoinRandom(b, {}));
    ASSERT_EQ(b.JoinRoom(name), ErrorCode::Ok);
    world.StepUntil([&] { return b.state() != ClientState::Joining; });
    auto failed = world.Of<JoinFailedEvent>(b);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1].code, ErrorCode::GameDoesNotExist);
    RoomConnection& c = world.Connect("cid", "17");
    ASSERT_EQ(c.JoinRoom(name), ErrorCode::Ok);
    world.StepUntil([&] { return c.state() != ClientState::Joining; });
    EXPECT_TRUE(c.inRoom());
}

TEST(RoomConnectionTest, TheConnectionOverTheUserLimitIsToldAndClosed) {
    roomd::ServerOptions options;
    options.maxCcu = 2;
    LoopbackWorld world(options);
    RoomConnection& a = world.Connect("ann");
    world.Connect("bob");
    // Added and connected by hand, because this connection is expected to end up Disconnected and
    // not connected. The two places allowed by maxCcu are taken by ann and bob.
    RoomConnection& c = world.Add();
    ConnectSettings settings;
    settings.gameVersion = "1";
    ASSERT_EQ(c.Connect(settings, world.now()), ErrorCode::Ok);
    ASSERT_TRUE(world.StepUntil([&] { return c.state() == ClientState::Disconnected; }));
    const auto events = world.Take(c);
    // The limit is reported first and the end of the connection second, so a listener knows the
    // reason by the time the connection is gone.
    ASSERT_EQ(events.size(), 2u) << Names(events);
    EXPECT_TRUE(std::holds_alternative<CcuLimitEvent>(events[0]));
    EXPECT_EQ(std::get<DisconnectedEvent>(events[1]).cause, DisconnectCause::MaxCcuReached);
    EXPECT_FALSE(c.connected());

    // Frees one of the two places. The steps let the server notice before the same connection
    // object, with the same settings, tries again.
    a.Disconnect();
    world.Step(2);
    ASSERT_EQ(c.Connect(settings, world.now()), ErrorCode::Ok);
    EXPECT_TRUE(world.StepUntil([&] { return c.connected(); })) << "a place is free again";
}

// While dispatch is paused, messages still arrive but are neither applied nor reported. On
// resuming they are worked through in the order of arrival, so no state shows up ahead of its
// event.
TEST(RoomConnectionTest, PausedDispatchDeliversEverythingAfterResume) {
    LoopbackWorld world;
    RoomConnection& a = world.Connect("ann");
    RoomConnection& b = world.Connect("bob");
    world.Create(a, PublicRoom());
    ASSERT_TRUE(world.JoinRandom(b, {}));
    world.Step(2);
    world.Take(b);

    b.SetDispatchPaused(true);
    // Three separate calls, so that three separate events are expected later, with the keys k1, k2
    // and k3 in this order.
    for (const char* key : {"k1", "k2", "k3"}) a.SetMemberProperties(1, Props({{key, Value(1)}}));
    const int32_t view = a.Instantiate("Character", {}, {}, 0, kCharacterData).viewId;
    a.Call(view, "RPCSetEmoticon", CallTarget::All, 0, {Value(2)});
    RoomConnection& c = world.Connect("cid");
    ASSERT_TRUE(world.JoinRandom(c, {}));
    world.Step(30);
    EXPECT_TRUE(world.log(b).empty()) << Names(world.log(b));
    EXPECT_TRUE(b.FindMember(1)->props.empty()) << "nothing is applied while paused";
    EXPECT_FALSE(b.FindObject(view));
    EXPECT_TRUE(b.clockSynced()) << "the clock keeps running";

    b.SetDispatchPaused(false);
    world.Step(1);
    const auto events = world.Take(b);
    // Three property changes, one object, one call and one join make six. The object stands before
    // the call that names it, so the call finds its target even after a long pause.
    ASSERT_EQ(events.size(), 6u) << Names(events);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<MemberPropertiesChangedEvent>(events[i]).changed.Keys(),
                  std::vector<std::string>{"k" + std::to_string(i + 1)});
    }
    EXPECT_EQ(std::get<ObjectInstantiatedEvent>(events[3]).object.viewId, view);
    EXPECT_EQ(std::get<RemoteCallEvent>(events[4]).method, "RPCSetEmoticon");
    EXPECT_EQ(std::get<MemberJoinedEvent>(events[5]).member, 3);
}

TEST(RoomConnectionTest, SharedClockAgreesWithinTheSyncError) {
    roomd::LoopbackOptions network;
    network.latency = 0.05;
    network.jitter = 0.01;
    LoopbackWorld world({}, network);
    // Added by hand so that the server time can be read between Connect and the first step, when
    // no answer can have come yet.
    RoomConnection& a = world.Add();
    ConnectSettings settings;
    settings.gameVersion = "1";
    ASSERT_EQ(a.Connect(settings, world.now()), ErrorCode::Ok);
    EXPECT_EQ(a.serverTime(), 0.0) << "0 until the first synchronisation";
    RoomConnection& b = world.Connect("bob");
    world.Step(180);
    const double truth = world.host().server().ServerTime(world.now());
    // Error bound: half the round trip plus a frame of stepping.
    const double bound = network.latency + network.jitter + LoopbackWorld::kFrame;
    EXPECT_NEAR(a.serverTime(), truth, bound);
    EXPECT_NEAR(b.serverTime(), truth, bound);
    EXPECT_NEAR(a.serverTime(), b.serverTime(), bound);
    // Two ways of 0.05 seconds give 100 ms as the least. Jitter adds up to 20 ms, and the rest up
    // to 160 is room for the stepping.
    EXPECT_GE(a.pingMs(), 100);
    EXPECT_LE(a.pingMs(), 160);
}

// The same sends at the same simulated times deliver the same way, latency, jitter and loss
// included.
TEST(RoomConnectionTest, RunsAreReproducibleWithLatencyAndLoss) {
    // Builds a fresh world for each run, so nothing but the options and the fixed seed decides
    // what is lost or delayed. The result is bob's log as text, with the payload that tells one
    // event from the next: the x position, or the value written.
    auto run = [] {
        roomd::LoopbackOptions network;
        network.latency = 0.03;
        network.jitter = 0.04;
        network.loss = 0.3;
        network.seed = 7;
        LoopbackWorld world({}, network);
        RoomConnection& a = world.Connect("ann");
        RoomConnection& b = world.Connect("bob");
        world.Create(a, PublicRoom());
        EXPECT_TRUE(world.JoinRandom(b, {}));
        const int32_t view = a.Instantiate("Character", {}, {}, 0, kCharacterData).viewId;
        for (int i = 0; i < 40; ++i) {
            TransformState state;
            state.position = {static_cast<float>(i), 0, 0};
            a.SendTransform(view, state);
            // Writes at i = 0, 10, 20 and 30, four in all, in between the transform updates sent
            // every step.
            if (i % 10 == 0) a.SetMemberProperties(1, Props({{"score0", Value(i)}}));
            world.Step();
        }
        // Gives delayed and repeated messages time to arrive before the log is read.
        world.Step(30);
        std::vector<std::string> trace;
        for (const auto& event : world.log(b)) {
            std::string line(RoomEventName(event));
            if (auto* t = std::get_if<TransformUpdateEvent>(&event)) {
                line += " " + std::to_string(t->state.position.x);
            }
            if (auto* p = std::get_if<MemberPropertiesChangedEvent>(&event)) {
                // Each write carries a single key, so the first entry is the whole change.
                line += " " + DescribeValue(p->changed.begin()->second);
            }
            trace.push_back(line);
        }
        return trace;
    };
    const auto first = run();
    EXPECT_EQ(first, run());
    // Transform updates may be lost for good, so fewer than the 40 sent must arrive, but enough to
    // show that the stream got through. Property writes are held to more: all four have to be
    // there.
    const auto transforms = std::count_if(first.begin(), first.end(), [](const std::string& s) {
        return s.rfind("TransformUpdateEvent", 0) == 0;
    });
    EXPECT_GT(transforms, 5);
    EXPECT_LT(transforms, 40) << "some updates were lost";
    std::vector<std::string> writes;
    for (const auto& line : first) {
        if (line.rfind("MemberPropertiesChangedEvent", 0) == 0) writes.push_back(line);
    }
    EXPECT_EQ(writes, (std::vector<std::string>{
                          "MemberPropertiesChangedEvent 0", "MemberPropertiesChangedEvent 10",
                          "MemberPropertiesChangedEvent 20", "MemberPropertiesChangedEvent 30"}))
        << "reliable writes all arrive, in order";
}

}  // namespace
}  // namespace quillet::room

namespace quillet::room {
namespace {

/// The test plays the server, saying what a broken or hostile server might.
/// A server whose messages the test writes; it only answers pings, at once, and notes the
/// hello's time.
struct ScriptedServer final : roomd::ServerTransportHandler {
    // The network is held by reference and has to outlive the server, so the tests declare it
    // first.
    explicit ScriptedServer(roomd::LoopbackTransport& network) : network(network) {}
    // Remembers the peer so that a test can send to it. Until the first connection has come in,
    // peer is 0 and there is nobody to write to.
    void OnPeerConnected(roomd::PeerId peer, double) override { this->peer = peer; }
    // Each message is tried as a hello and then as a ping. A hello is noted, fails the second read
    // and gets no answer, so the welcome is left to the test. Other messages are dropped without a
    // word.
    void OnPeerMessage(roomd::PeerId, Channel, std::span<const uint8_t> bytes,
                       double now) override {
        MessageReader reader({}, 1 << 20);
        WireError error;
        if (!reader.Parse(bytes, error)) return;
        if (msg::Hello hello; reader.Read(hello, error)) helloTime = hello.clientTime;
        msg::Ping ping;
        if (!reader.Read(ping, error)) return;
        ++pings;
        WireBuffer out;
        // The ping's own time goes back unchanged, which lets the client work out the round trip,
        // and now serves as the server's time.
        EncodeMessage(msg::Pong{ping.clientTime, now, 1}, out);
        network.Send(peer, Channel::Reliable, out.span());
    }
    void OnPeerDisconnected(roomd::PeerId, double) override {}
    roomd::LoopbackTransport& network;
    roomd::PeerId peer = 0;
    // A negative value means that no hello has come. 0 would not do for this, since the tests
    // connect at time 0.
    double helloTime = -1;
    int pings = 0;
};

TEST(RoomConnectionTest, AMemberAwayAndBackIsToldAndADeliberateExitLeavesTheRoom) {
    LoopbackWorld world;
    RoomConnection& a = world.Connect("ann");
    RoomConnection& b = world.Connect("bob");
    CreateRoomOptions keep = PublicRoom();
    // Holds the place of a member whose link is lost for 30 seconds. Without it a lost link and a
    // deliberate exit would look the same to ann, and the test could not tell them apart.
    keep.rejoinSeconds = 30;
    world.Create(a, keep);
    ASSERT_TRUE(world.JoinRandom(b, {}));
    EXPECT_EQ(a.rejoinSeconds(), 30);
    EXPECT_TRUE(a.hasRejoinToken());
    world.Take(a);
    // Disconnecting on purpose leaves: the others see a leave, not a member away.
    b.Disconnect();
    world.Step(3);
    EXPECT_EQ(world.Of<MemberLeftEvent>(a).size(), 1u) << Names(world.log(a));
    EXPECT_TRUE(world.Of<MemberInactiveEvent>(a).empty());
    EXPECT_EQ(a.members().size(), 1u);
}

TEST(RoomConnectionTest, TheFirstPingIsAMeasuredRoundTripNotTheHandshakes) {
    // The welcome comes late (a resent hello, say); the pings after it come back within a step.
    roomd::LoopbackTransport network;
    ScriptedServer server(network);
    RoomConnection c(network.CreateClient());
    ConnectSettings settings;
    settings.gameVersion = "1";
    ASSERT_EQ(c.Connect(settings, 0), ErrorCode::Ok);
    std::vector<RoomEvent> events;
    double now = 0;
    // Poll hands the server what has arrived, then Service lets the client read and send. A ping
    // sent in one step is thus answered in one of the next, and its round trip is one or two steps
    // of 0.02, 20 or 40 ms, inside the 15 to 45 checked below.
    auto step = [&] {
        now += 0.02;
        network.Poll(now, server);
        c.Service(now);
        while (auto e = c.PollEvent()) events.push_back(std::move(*e));
        network.Flush();
    };
    // 30 steps of 0.02 put 0.6 seconds between connecting and the welcome. A ping that included
    // this wait would lie far above the limit of 45 ms.
    for (int i = 0; i < 30; ++i) step();
    ASSERT_GE(server.helloTime, 0);
    WireBuffer out;
    // The scripted server uses the same now as the client, so the true difference between the
    // clocks is zero. That is why the last check can compare ServerTimeAt(now) with now itself.
    ASSERT_TRUE(EncodeMessage(msg::Welcome{server.helloTime, now, 1, "local"}, out));
    network.Send(server.peer, Channel::Reliable, out.span());
    step();
    // The welcome alone does not make the client connected. It first wants kConnectRoundTrips
    // answered pings, which the loop below allows up to 20 steps for.
    EXPECT_FALSE(c.connected()) << "connected on the handshake's round trip alone";
    for (int i = 0; i < 20 && !c.connected(); ++i) step();
    ASSERT_TRUE(c.connected());
    EXPECT_GE(server.pings, static_cast<int>(RoomConnection::kConnectRoundTrips));
    ASSERT_EQ(events.size(), 1u) << Names(events);
    EXPECT_TRUE(std::holds_alternative<ConnectedEvent>(events[0]));
    EXPECT_GE(c.pingMs(), 15);
    EXPECT_LE(c.pingMs(), 45) << "the late welcome counted";
    // The clock follows the best of the round trips, not the late one.
    EXPECT_NEAR(c.ServerTimeAt(now), now, 0.03);
}

TEST(RoomConnectionTest, BadServerMessagesEndTheConnectionWithAClearCause) {
    roomd::LoopbackTransport network;
    ScriptedServer server(network);
    RoomConnection c(network.CreateClient());
    ConnectSettings settings;
    settings.gameVersion = "1";
    settings.nickname = "me";
    ASSERT_EQ(c.Connect(settings, 0), ErrorCode::Ok);
    std::vector<RoomEvent> events;
    double now = 0;
    auto step = [&] {
        now += 0.02;
        network.Poll(now, server);
        c.Service(now);
        while (auto e = c.PollEvent()) events.push_back(std::move(*e));
    };
    // Encodes a message, sends it and makes one step, so the client has dealt with it by the time
    // this returns.
    auto send = [&](const auto& message) {
        WireBuffer out;
        ASSERT_TRUE(EncodeMessage(message, out));
        network.Send(server.peer, Channel::Reliable, out.span());
        step();
    };
    // The peer has to be known to the server before the first send, and it is these steps that
    // bring the connection there.
    step();
    step();
    send(msg::Welcome{0, 1, 1, "local"});
    for (int i = 0; i < 20 && !c.connected(); ++i) step();  // the first pings
    ASSERT_TRUE(c.connected());
    // Puts the client into a pending join, so that the hand-written result below is the answer to
    // a request and does not come unasked.
    ASSERT_EQ(c.JoinRandom({}), ErrorCode::Ok);
    msg::JoinResult joined;
    joined.roomName = "r";
    joined.localMember = 2;
    joined.master = 1;
    joined.maxPlayers = 8;
    joined.members = {{1, "other", {}}};  // the joiner itself left out
    send(joined);
    ASSERT_TRUE(c.inRoom());
    ASSERT_TRUE(c.FindMember(2)) << "the local member is always a member";
    // Both messages are about the client's own id, 2. Neither may take effect: the client stays in
    // the room, and its nickname stays the "me" from its settings, not the one sent here.
    send(msg::MemberLeft{.member = 2});
    send(msg::MemberJoined{{2, "impostor", {}}});
    EXPECT_TRUE(c.inRoom());
    EXPECT_EQ(c.FindMember(2)->nickname, "me");

    // Goes past the encoder, so the client gets bytes that are no valid message. Unlike the odd
    // but readable messages above, this ends the connection, with ProtocolError as the cause and a
    // text that says so.
    network.Send(server.peer, Channel::Reliable, std::vector<uint8_t>{0x92, 0x4a, 0xc1});
    step();
    EXPECT_EQ(c.state(), ClientState::Disconnected);
    ASSERT_FALSE(events.empty());
    const auto* last = std::get_if<DisconnectedEvent>(&events.back());
    ASSERT_TRUE(last) << Names(events);
    EXPECT_EQ(last->cause, DisconnectCause::ProtocolError);
    EXPECT_NE(last->message.find("bad message"), std::string::npos) << last->message;
}

template <typename E>
bool Has(const std::vector<RoomEvent>& events) {
    return std::any_of(events.begin(), events.end(),
                       [](const RoomEvent& e) { return std::holds_alternative<E>(e); });
}

// A server that fell behind lets its newest member go at once, the cause only in the
// transport's goodbye: the client reads it as the server full and does not try to rejoin a
// place that is gone; the member held longer stays.
TEST(RoomConnectionTest, AMemberAServerLetsGoAsFullIsToldSoAndDoesNotRejoin) {
    // Sets two limits on how far the server may lag: above 0.02 seconds it admits nobody new,
    // above 0.1 it lets members go. Both members have to be in the room before any lag is
    // reported.
    roomd::ServerOptions options;
    options.admission.lagSeconds = 0.02;
    options.shedding.lagSeconds = 0.1;
    LoopbackWorld world(options);
    RoomConnection& a = world.Connect("ann");
    RoomConnection& b = world.Connect("bob");
    CreateRoomOptions keep = PublicRoom();
    keep.rejoinSeconds = 30;
    world.Create(a, keep);
    ASSERT_TRUE(world.JoinRandom(b, {}));
    world.Take(a);
    world.Take(b);

    roomd::RoomServer& server = world.host().server();
    server.ObserveLag(world.now(), 3.0);  // admission closes
    // The condition also drives the test. Each time it is evaluated it reports a busy server and a
    // lag of 0.5, five times the limit for letting members go, until bob is disconnected.
    ASSERT_TRUE(world.StepUntil([&] {
        server.ObserveBusy(world.now(), 1.0);
        server.ObserveLag(world.now(), 0.5);
        return b.state() == ClientState::Disconnected;
    }));
    const auto events = world.Take(b);
    ASSERT_GE(events.size(), 2u) << Names(events);
    EXPECT_TRUE(Has<CcuLimitEvent>(events)) << Names(events);
    const auto* last = std::get_if<DisconnectedEvent>(&events.back());
    ASSERT_TRUE(last) << Names(events);
    EXPECT_EQ(last->cause, DisconnectCause::MaxCcuReached);
    // The room keeps places for 30 seconds, so a lost link would lead to an attempt to rejoin.
    // Being let go as full must not.
    EXPECT_FALSE(Has<RejoiningEvent>(events)) << Names(events);
    EXPECT_TRUE(a.inRoom());
    // One member let go, although the lag was reported again and again: bob, who came last, while
    // ann stays in the room.
    EXPECT_EQ(server.stats().shed, 1u);
}

TEST(RoomConnectionTest, ACutMemberTakesItsPlaceBackAndHearsWhatChangedMeanwhile) {
    LoopbackWorld world;
    // Connected first and creator of the room, so that the member cut off later is the master and
    // the role has to move while he is away.
    RoomConnection& b = world.Connect("bob");
    RoomConnection& a = world.Connect("ann");
    CreateRoomOptions keep = PublicRoom(Props({{"C0", Value(1)}, {"timer", Value(60)}}));
    keep.rejoinSeconds = 30;
    world.Create(b, keep);  // bob is the master
    ASSERT_TRUE(world.JoinRandom(a, {}));
    // The three objects have different fates: one is destroyed during the cut, one is left alone,
    // and the third belongs to bob himself and must outlast his absence.
    const int32_t gone = a.Instantiate("Box", {}, {}, 0, {}).viewId;
    const int32_t kept = a.Instantiate("Character", {}, {}, 0, kCharacterData).viewId;
    const int32_t hero = b.Instantiate("Character", {}, {}, 0, kCharacterData).viewId;
    ASSERT_EQ(a.SetMemberProperties(a.localMemberId(), Props({{"kills", Value(2)}})),
              ErrorCode::Ok);
    world.Step(5);
    const int32_t bobId = b.localMemberId();
    world.Take(a);
    world.Take(b);

    // Longer than both ends' timeout: what is in flight is lost and both count the link lost.
    world.Cut(b, 8);
    // Turns 6 seconds into steps. The cut lasts 8, so the link is still down during the checks
    // that follow.
    world.Step(static_cast<int>(6 / LoopbackWorld::kFrame));
    ASSERT_TRUE(b.rejoining()) << Names(world.log(b));
    EXPECT_TRUE(b.inRoom()) << "the room is held as last known";
    EXPECT_FALSE(b.isMaster());
    EXPECT_TRUE(b.FindObject(gone));
    // The room is still there to be read, and inRoom() is true, but writes are turned away. Code
    // that wants to write has to look at rejoining() as well.
    EXPECT_EQ(b.SetRoomProperties(Props({{"timer", Value(1)}})), ErrorCode::NotInRoom)
        << "nothing goes out while cut off";
    EXPECT_EQ(b.Instantiate("Box", {}, {}, 0, {}).code, ErrorCode::NotInRoom);
    const auto cut = world.Take(b);
    EXPECT_TRUE(Has<RejoiningEvent>(cut)) << Names(cut);
    EXPECT_FALSE(Has<LeftRoomEvent>(cut) || Has<DisconnectedEvent>(cut)) << Names(cut);
    // No message can reach bob now, so he moves the master role on in his own copy. He has to come
    // to the same choice as the server, which the loop further down compares with ann's id.
    EXPECT_TRUE(Has<MasterSwitchedEvent>(cut)) << Names(cut);
    // Since places are kept for 30 seconds, ann hears of an inactive member and not of one who
    // left.
    auto inactive = world.Of<MemberInactiveEvent>(a);
    ASSERT_EQ(inactive.size(), 1u) << Names(world.log(a));
    EXPECT_EQ(inactive[0].member, bobId);
    ASSERT_TRUE(a.isMaster()) << "the master role moved on";
    for (const auto& e : cut) {
        if (auto* m = std::get_if<MasterSwitchedEvent>(&e)) {
            EXPECT_EQ(m->master, a.localMemberId()) << "the same member the server chose";
        }
    }

    // Meanwhile the room changes.
    ASSERT_EQ(a.Destroy(gone), ErrorCode::Ok);
    const int32_t added = a.Instantiate("Mine", {}, {}, 0, {}).viewId;
    // A null value removes a key, so after this the room has timer = 50 and no C0.
    ASSERT_EQ(a.SetRoomProperties(Props({{"timer", Value(50)}, {"C0", Value()}})), ErrorCode::Ok);
    ASSERT_EQ(a.SetMemberProperties(a.localMemberId(), Props({{"kills", Value(3)}})),
              ErrorCode::Ok);

    // About 2 of the 8 seconds of the cut are left at this point. The limit is counted in steps
    // and leaves ample time for several attempts.
    ASSERT_TRUE(world.StepUntil([&] { return !b.rejoining(); }, 60 * 20));
    world.Step(10);
    ASSERT_TRUE(b.inRoom()) << Names(world.log(b));
    EXPECT_EQ(b.localMemberId(), bobId) << "the same member id";
    EXPECT_TRUE(b.hasRejoinToken());
    EXPECT_EQ(b.masterId(), a.localMemberId()) << "the master role does not come back";
    const auto back = world.Take(b);
    EXPECT_FALSE(Has<JoinedRoomEvent>(back) || Has<LeftRoomEvent>(back) ||
                 Has<ConnectedEvent>(back) || Has<MasterSwitchedEvent>(back))
        << "a rejoin reports differences only: " << Names(back);
    ASSERT_TRUE(Has<RejoinedEvent>(back)) << Names(back);
    // Gathers what bob was told on his return, so that it can be compared with exactly what
    // changed: no event for the untouched objects, and none missing for the changed ones.
    std::vector<int32_t> destroyed, instantiated;
    PropertyTable roomChanges, annChanges;
    for (const auto& e : back) {
        if (auto* d = std::get_if<ObjectDestroyedEvent>(&e)) destroyed.push_back(d->viewId);
        if (auto* i = std::get_if<ObjectInstantiatedEvent>(&e))
            instantiated.push_back(i->object.viewId);
        // Set, not Merge: a removed key arrives as a null value and must stay visible here.
        if (auto* r = std::get_if<RoomPropertiesChangedEvent>(&e))
            for (const auto& [key, value] : r->changed) roomChanges.Set(key, value);
        if (auto* m = std::get_if<MemberPropertiesChangedEvent>(&e);
            m && m->member == a.localMemberId())
            for (const auto& [key, value] : m->changed) annChanges.Set(key, value);
    }
    EXPECT_EQ(destroyed, std::vector<int32_t>{gone});
    EXPECT_EQ(instantiated, std::vector<int32_t>{added});
    // The timer went from 60 to 50 and C0 was removed, which shows as a null value. Props that had
    // stayed the same would make this comparison fail.
    EXPECT_EQ(roomChanges, Props({{"timer", Value(50)}, {"C0", Value()}}));
    EXPECT_EQ(annChanges, Props({{"kills", Value(3)}}));
    // After the differences are applied both copies must hold the same objects. Comparing the ids
    // finds a leftover as well as a missing one.
    std::vector<int32_t> seenByB, seenByA;
    for (const auto& [id, o] : b.objects()) seenByB.push_back(id);
    for (const auto& [id, o] : a.objects()) seenByA.push_back(id);
    EXPECT_EQ(seenByB, seenByA);
    EXPECT_TRUE(b.FindObject(kept) && b.FindObject(hero));
    EXPECT_EQ(b.room()->props, a.room()->props);

    auto active = world.Of<MemberActiveEvent>(a);
    ASSERT_EQ(active.size(), 1u) << Names(world.log(a));
    EXPECT_EQ(active[0].member, bobId);
    // Calls and writes reach it again, both ways.
    world.Take(a);
    ASSERT_EQ(a.Call(kept, "RPCPing", CallTarget::Member, bobId, {}).code, ErrorCode::Ok);
    ASSERT_EQ(b.SetMemberProperties(bobId, Props({{"kills", Value(1)}})), ErrorCode::Ok);
    world.Step(5);
    EXPECT_EQ(world.Of<RemoteCallEvent>(b).size(), 1u) << Names(world.log(b));
    EXPECT_EQ(world.Of<MemberPropertiesChangedEvent>(a).size(), 1u) << Names(world.log(a));
}

TEST(RoomConnectionTest, WhoIsAwayIsPartOfTheRoomARejoinerOrAJoinerFinds) {
    LoopbackWorld world;
    RoomConnection& a = world.Connect("ann");
    RoomConnection& b = world.Connect("bob");
    RoomConnection& c = world.Connect("cid");
    CreateRoomOptions keep = PublicRoom();
    keep.rejoinSeconds = 30;
    world.Create(a, keep);
    ASSERT_TRUE(world.JoinRandom(b, {}));
    ASSERT_TRUE(world.JoinRandom(c, {}));
    world.Step(5);
    const int32_t bobId = b.localMemberId(), cidId = c.localMemberId();
    // Gives an empty optional when the viewer does not know the member at all. A missing member is
    // then equal to neither true nor false, and cannot pass for one who is away.
    auto activeFor = [](const RoomConnection& viewer, int32_t member) {
        const MemberState* m = viewer.FindMember(member);
        return m ? std::optional<bool>(m->active) : std::nullopt;
    };
    auto seconds = [](double s) { return static_cast<int>(s / LoopbackWorld::kFrame); };

    // cid drops first, and everyone hears of it.
    world.Cut(c, 9);
    // Counted from here, cid is cut until second 9. At second 7 the others already take him for
    // lost, so ann knows him as away before her own cut begins, which runs from 7 to 19.
    world.Step(seconds(7));
    ASSERT_EQ(activeFor(a, cidId), false);
    // Then ann is cut off; meanwhile cid takes its place back and bob drops.
    world.Cut(a, 12);
    world.Step(seconds(1));
    // Outlasts all the checks below, so bob is still away when ann returns and when dan joins. He
    // goes one second after ann was cut, so she cannot hear of it until she is back.
    world.Cut(b, 60);
    ASSERT_TRUE(world.StepUntil([&] { return c.inRoom() && !c.rejoining(); }, seconds(20)));
    ASSERT_TRUE(world.StepUntil([&] { return a.rejoining(); }, seconds(8))) << "ann is cut off";
    // Drops what ann reported on losing the link, so that the events read after her return belong
    // to the rejoin.
    world.Take(a);
    ASSERT_TRUE(world.StepUntil([&] { return !a.rejoining(); }, seconds(30)));
    world.Step(10);
    ASSERT_TRUE(a.inRoom()) << Names(world.log(a));
    EXPECT_EQ(activeFor(a, bobId), false) << "bob went away while ann was cut off";
    EXPECT_EQ(activeFor(a, cidId), true) << "cid came back while ann was cut off";
    const auto back = world.Take(a);
    // The argument serves for its type alone: decltype picks the kind of event to look for, and
    // the value is not read. The ids come out in the order of the events, duplicates included, so
    // a member reported twice would show.
    auto told = [&](auto event) {
        std::vector<int32_t> members;
        for (const auto& e : back)
            if (auto* m = std::get_if<decltype(event)>(&e)) members.push_back(m->member);
        return members;
    };
    EXPECT_EQ(told(MemberInactiveEvent{}), std::vector<int32_t>{bobId}) << Names(back);
    EXPECT_EQ(told(MemberActiveEvent{}), std::vector<int32_t>{cidId}) << Names(back);

    // A newcomer finds bob away too, and hears of him once.
    RoomConnection& d = world.Connect("dan");
    ASSERT_TRUE(world.JoinRandom(d, {}));
    world.Step(5);
    EXPECT_EQ(activeFor(d, bobId), false);
    EXPECT_EQ(activeFor(d, cidId), true);
    EXPECT_EQ(world.Of<MemberInactiveEvent>(d).size(), 1u) << Names(world.log(d));
    // Having been away and come back is no news to somebody who joins later. For dan, cid is
    // simply active, and just the member who is away now gets an event.
    EXPECT_TRUE(world.Of<MemberActiveEvent>(d).empty()) << Names(world.log(d));
}

TEST(RoomConnectionTest, ACutLongerThanTheRoomKeepsPlacesEndsInTheLobbyWithTheReason) {
    // In the first case the place is kept for 8 seconds and the cut lasts 30, so the client tries
    // to return but comes too late. In the second no place is kept, and it must not try at all.
    // Both have to end alike.
    struct Case {
        int32_t rejoinSeconds;
        double cut;
        bool rejoins;  // whether it tries to take the place back at all
    };
    for (const Case& c : {Case{8, 30, true}, Case{0, 30, false}}) {
        SCOPED_TRACE(c.rejoinSeconds);
        LoopbackWorld world;
        RoomConnection& a = world.Connect("ann");
        RoomConnection& b = world.Connect("bob");
        CreateRoomOptions keep = PublicRoom();
        keep.rejoinSeconds = c.rejoinSeconds;
        world.Create(a, keep);
        ASSERT_TRUE(world.JoinRandom(b, {}));
        world.Step(3);
        world.Take(b);
        world.Take(a);
        world.Cut(b, c.cut);
        // Both halves are needed: the wait is over when the connection is down and the client has
        // also given up on coming back.
        ASSERT_TRUE(world.StepUntil(
            [&] { return b.state() == ClientState::Disconnected && !b.rejoining(); }, 60 * 30));
        const auto events = world.Take(b);
        EXPECT_EQ(Has<RejoiningEvent>(events), c.rejoins) << Names(events);
        if (c.rejoins) {
            EXPECT_GT(b.rejoinAttempts(), 1) << "it retried";
        }
        // The size is checked first because size() - 2 is unsigned and would wrap around for a
        // shorter list. The order matters too: leaving the room is reported before the end of the
        // connection.
        ASSERT_GE(events.size(), 2u);
        EXPECT_TRUE(std::holds_alternative<LeftRoomEvent>(events[events.size() - 2]))
            << Names(events);
        const auto* last = std::get_if<DisconnectedEvent>(&events.back());
        ASSERT_TRUE(last) << Names(events);
        // The cause stays the lost link in both cases, even where the attempts to rejoin came
        // after it.
        EXPECT_EQ(last->cause, DisconnectCause::ConnectionLost);
        EXPECT_FALSE(last->message.empty());
        EXPECT_FALSE(b.inRoom());
        // Leaves time for the server's side to settle. Whether the place ran out or was never
        // kept, ann must see a single leave and end up alone in the room.
        world.Step(60);
        EXPECT_EQ(world.Of<MemberLeftEvent>(a).size(), 1u) << Names(world.log(a));
        EXPECT_EQ(a.members().size(), 1u);
    }
}

}  // namespace
}  // namespace quillet::room
