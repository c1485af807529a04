// The server against raw clients: requests written by hand, as a broken or hostile client would.
#include <cmath>
#include <functional>
#include <numeric>
#include <sstream>

#include <gtest/gtest.h>

#include "server/room/AdmissionControl.h"
#include "server/room/LoadShedder.h"
#include "server/room/LogText.h"
#include "server/room/LogThrottle.h"
#include "server/room/LoopbackRoomHost.h"
#include "services/room/wire/MessageCodec.h"
#include "services/room/wire/ValueCodec.h"

namespace quillet::roomd {
namespace {

using room::Value;
namespace msg = room::msg;
using msg::MessageType;

/// A client end that speaks the protocol by hand and keeps everything the server sent.
struct RawClient {
    std::unique_ptr<LoopbackClientTransport> end;
    std::vector<std::vector<uint8_t>> received;
    bool reading = true;  // false: a client that has stopped reading its socket

    template <typename M>
    void Send(const M& message, room::Channel channel = room::Channel::Reliable) {
        room::WireBuffer out;
        ASSERT_TRUE(room::EncodeMessage(message, out));
        ASSERT_TRUE(end->Send(channel, out.span()));
    }
    void SendBytes(std::vector<uint8_t> bytes) {
        ASSERT_TRUE(end->Send(room::Channel::Reliable, bytes));
    }
    void Poll() {
        if (!reading) return;
        end->Poll([&](room::Channel, std::span<const uint8_t> b) {
            received.emplace_back(b.begin(), b.end());
        });
    }
    /// Every received message of type M, decoded.
    template <typename M>
    std::vector<M> All() const {
        std::vector<M> out;
        room::MessageReader reader({}, 1 << 20);
        for (const auto& bytes : received) {
            room::WireError error;
            if (!reader.Parse(bytes, error) || reader.type() != static_cast<int32_t>(M::kType))
                continue;
            M message;
            if (reader.Read(message, error)) out.push_back(message);
        }
        return out;
    }
    bool open() const { return end->state() == room::TransportState::Connected; }
};

class RoomServerTest : public ::testing::Test {
protected:
    RoomServerTest() : RoomServerTest(Options()) {}
    explicit RoomServerTest(ServerOptions options) : host(std::move(options), {}, log) {}
    static ServerOptions Options() {
        ServerOptions o;
        o.limits.maxPropertiesPerTable = 8;
        o.limits.maxQueuedBytes = 32 * 1024;
        o.maxPendingPeers = 4;
        return o;
    }

    /// A connection that has not said hello.
    RawClient& Open() {
        clients.push_back(std::make_unique<RawClient>());
        RawClient& c = *clients.back();
        c.end = host.transport().CreateClient();
        c.end->Connect("");
        return c;
    }
    RawClient& Connect(const std::string& nickname) {
        clients.push_back(std::make_unique<RawClient>());
        RawClient& c = *clients.back();
        c.end = host.transport().CreateClient();
        c.end->Connect("");
        Step();
        c.Send(msg::Hello{room::kProtocolVersion, "quillet", "1", nickname, now});
        Step();
        EXPECT_EQ(c.All<msg::Welcome>().size(), 1u);
        return c;
    }
    /// `first` creates a room, the others join it; returns the members in order.
    void Room(std::vector<RawClient*> members) {
        msg::CreateRoom create;  // up to the server's cap
        members[0]->Send(create);
        Step();
        for (size_t i = 1; i < members.size(); ++i) {
            members[i]->Send(msg::JoinRandom{});
            Step();
        }
        for (auto* m : members) {
            ASSERT_EQ(m->All<msg::JoinResult>().size(), 1u);
            ASSERT_EQ(m->All<msg::JoinResult>()[0].code, 0);
        }
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            now += 1.0 / 60;
            host.Step(now);
            for (auto& c : clients) c->Poll();
        }
    }

    server::ServerLog log{server::LogLevel::Error};
    LoopbackRoomHost host;
    std::vector<std::unique_ptr<RawClient>> clients;
    double now = 0;
};

std::vector<uint8_t> Bytes(const std::function<void(room::Packer&, room::WireBuffer&)>& write) {
    room::WireBuffer out;
    room::Packer pk(out);
    write(pk, out);
    return out.release();
}

// Each bad request closes its sender, with the reason told, and leaves the room serving the rest.
TEST_F(RoomServerTest, MalformedInputClosesOnlyTheSender) {
    room::WireBuffer args;
    room::EncodeValueArray({Value(1)}, args);
    std::vector<uint8_t> goodArgs(args.data(), args.data() + args.size());
    struct Case {
        const char* name;
        std::function<void(RawClient&)> send;
    };
    const Case cases[] = {
        {"garbage",
         [](RawClient& c) {
             c.SendBytes({0xc1, 0x00, 0xff, 0x13});
         }},
        {"oversized", [](RawClient& c) { c.SendBytes(std::vector<uint8_t>(20000, 0x90)); }},
        {"unknown type",
         [](RawClient& c) {
             c.SendBytes(Bytes([](room::Packer& pk, room::WireBuffer&) {
                 pk.pack_array(1);
                 pk.pack_int32(99);
             }));
         }},
        {"a server message", [](RawClient& c) { c.Send(msg::MasterChanged{.master = 1}); }},
        {"a sender field of its own",
         [](RawClient& c) {
             c.SendBytes(Bytes([](room::Packer& pk, room::WireBuffer&) {
                 pk.pack_array(3);
                 pk.pack_int32(static_cast<int>(MessageType::Destroy));
                 pk.pack_int32(1001);
                 pk.pack_int32(1);  // "I am member 1"
             }));
         }},
        {"arguments that are not values",
         [](RawClient& c) {
             const uint8_t notValues[] = {0x91, 0x05};
             c.Send(msg::Call{.viewId = 1,
                              .method = "RPCAddHP",
                              .target = room::CallTarget::All,
                              .targetMember = 0,
                              .args = notValues});
         }},
        {"a property write on the unreliable channel",
         [](RawClient& c) {
             msg::SetProperties write;
             write.target = 0;
             c.Send(write, room::Channel::Unreliable);
         }},
        {"a second hello",
         [](RawClient& c) {
             c.Send(msg::Hello{room::kProtocolVersion, "quillet", "1", "again", 0});
         }},
    };
    RawClient& keeper = Connect("keeper");
    std::vector<RawClient*> members = {&keeper};
    for (size_t i = 0; i < std::size(cases); ++i)
        members.push_back(&Connect("bad" + std::to_string(i)));
    Room(members);
    for (size_t i = 0; i < std::size(cases); ++i) {
        RawClient& bad = *members[i + 1];
        cases[i].send(bad);
        Step(2);
        EXPECT_FALSE(bad.open()) << cases[i].name;
        auto notices = bad.All<msg::Disconnect>();
        ASSERT_EQ(notices.size(), 1u) << cases[i].name;
        EXPECT_EQ(notices[0].cause, room::DisconnectCause::ProtocolError) << cases[i].name;
        EXPECT_FALSE(notices[0].message.empty());
    }
    EXPECT_TRUE(keeper.open());
    EXPECT_EQ(keeper.All<msg::MemberLeft>().size(), std::size(cases));
    // The room still serves its member.
    msg::SetProperties write;
    write.props.Set("hp0", Value(1));
    keeper.Send(write);  // target 0: the room; keeper is master now
    keeper.Send(msg::Ping{now});
    Step(2);
    EXPECT_EQ(keeper.All<msg::Pong>().size(), 1u);
    EXPECT_TRUE(keeper.All<msg::Error>().empty());
    EXPECT_EQ(host.server().stats().rooms, 1u);
    EXPECT_EQ(host.server().stats().members, 1u);
    const auto closed = host.server().stats().closedByCause;
    EXPECT_EQ(closed[static_cast<size_t>(room::DisconnectCause::ProtocolError)], std::size(cases));
    EXPECT_EQ(std::accumulate(closed.begin(), closed.end(), uint64_t{0}), std::size(cases));
}

TEST_F(RoomServerTest, RefusedRequestsOfAMemberTouchNothing) {
    RawClient& master = Connect("master");
    RawClient& member = Connect("member");
    Room({&master, &member});
    room::WireBuffer data;
    room::EncodeValueArray({}, data);
    msg::Instantiate hero;
    hero.viewId = 1001;
    hero.resource = "Character";
    hero.data = data.span();
    master.Send(hero);
    Step(2);
    ASSERT_EQ(member.All<msg::Instantiated>().size(), 1u);

    // The member destroys the master's object (its client would not even try): refused, and the
    // object is announced to it again so its copy comes back.
    member.Send(msg::Destroy{.viewId = 1001});
    // ... creates an object in someone else's range ...
    msg::Instantiate foreign = hero;
    foreign.viewId = 1002;
    member.Send(foreign);
    // ... and writes the master's table.
    msg::SetProperties write;
    write.target = 1;
    write.props.Set("hp0", Value(0));
    member.Send(write);
    // The room's table with more entries than allowed, even by the master.
    msg::SetProperties tooMany;
    for (int i = 0; i < 9; ++i) tooMany.props.Set("k" + std::to_string(i), Value(i));
    master.Send(tooMany);
    Step(2);

    auto errors = member.All<msg::Error>();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].code, static_cast<int32_t>(room::ErrorCode::PermissionDenied));
    EXPECT_EQ(errors[0].request, static_cast<int32_t>(MessageType::Destroy));
    EXPECT_EQ(errors[1].code, static_cast<int32_t>(room::ErrorCode::InvalidViewId));
    EXPECT_EQ(errors[2].code, static_cast<int32_t>(room::ErrorCode::PermissionDenied));
    EXPECT_EQ(member.All<msg::Instantiated>().size(), 2u) << "the refused destroy is undone";
    auto reset = member.All<msg::PropertiesReset>();
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].target, 1);
    EXPECT_TRUE(reset[0].props.empty());
    auto masterErrors = master.All<msg::Error>();
    ASSERT_EQ(masterErrors.size(), 1u);
    EXPECT_EQ(masterErrors[0].code, static_cast<int32_t>(room::ErrorCode::LimitExceeded));
    EXPECT_TRUE(master.All<msg::Destroyed>().empty());
    EXPECT_TRUE(master.All<msg::PropertiesChanged>().empty());
    EXPECT_EQ(master.All<msg::Instantiated>().size(), 0u);
}

TEST_F(RoomServerTest, TheServerStampsTheSenderOnWhatItRelays) {
    RawClient& a = Connect("a");
    RawClient& b = Connect("b");
    Room({&a, &b});
    room::WireBuffer args;
    room::EncodeValueArray({Value(2), Value(0)}, args);  // "from member 2", as arguments say
    b.Send(msg::Call{.viewId = 3,
                     .method = "RPCAddKillCount",
                     .target = room::CallTarget::All,
                     .targetMember = 0,
                     .args = args.span()});
    Step(2);
    auto calls = a.All<msg::CallEvent>();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sender, 2);
    EXPECT_TRUE(b.All<msg::CallEvent>().empty()) << "the sender of a call to all runs it itself";
}

TEST_F(RoomServerTest, FloodsAndSilentConnectionsAreClosed) {
    RawClient& flood = Connect("flood");
    for (int i = 0; i < 1500; ++i) flood.Send(msg::Ping{now});
    Step(2);
    ASSERT_EQ(flood.All<msg::Disconnect>().size(), 1u);
    EXPECT_EQ(flood.All<msg::Disconnect>()[0].cause, room::DisconnectCause::RateLimited);
    EXPECT_LT(flood.All<msg::Pong>().size(), 1500u);

    clients.push_back(std::make_unique<RawClient>());
    RawClient& silent = *clients.back();
    silent.end = host.transport().CreateClient();
    silent.end->Connect("");
    Step(60 * 12);
    ASSERT_EQ(silent.All<msg::Disconnect>().size(), 1u);
    EXPECT_EQ(silent.All<msg::Disconnect>()[0].cause, room::DisconnectCause::HandshakeTimeout);
    const ServerStats stats = host.server().stats();
    EXPECT_EQ(stats.peers, 0u);
    EXPECT_EQ(stats.closedByCause[static_cast<size_t>(room::DisconnectCause::RateLimited)], 1u);
    EXPECT_EQ(stats.closedByCause[static_cast<size_t>(room::DisconnectCause::HandshakeTimeout)],
              1u);
    // What the server counts out is what its clients got, byte for byte.
    uint64_t received = 0;
    for (const auto& c : clients)
        for (const auto& bytes : c->received) received += bytes.size();
    EXPECT_EQ(stats.bytesOut, received);
    EXPECT_EQ(stats.messagesOut, flood.received.size() + silent.received.size());
}

TEST_F(RoomServerTest, ConnectionsHaveTwoSecondsToSayHelloAndTheOldestSilentOneMakesRoom) {
    RawClient& late = Open();
    RawClient& silent = Open();
    Step(90);  // 1.5 s
    late.Send(msg::Hello{room::kProtocolVersion, "quillet", "1", "late", now});
    Step(60);  // 2.5 s
    EXPECT_EQ(late.All<msg::Welcome>().size(), 1u);
    EXPECT_TRUE(late.All<msg::Disconnect>().empty());
    ASSERT_EQ(silent.All<msg::Disconnect>().size(), 1u);
    EXPECT_EQ(silent.All<msg::Disconnect>()[0].cause, room::DisconnectCause::HandshakeTimeout);

    // Four may wait for their hello at once: a fifth newcomer closes the oldest of them, and a
    // real client still gets in.
    std::vector<RawClient*> waiting;
    for (int i = 0; i < 5; ++i) {
        waiting.push_back(&Open());
        Step();
    }
    EXPECT_EQ(waiting[0]->All<msg::Disconnect>().size(), 1u);
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(waiting[i]->All<msg::Disconnect>().empty()) << i;
    Connect("real");
    EXPECT_EQ(waiting[1]->All<msg::Disconnect>().size(), 1u);
}

TEST_F(RoomServerTest, AMemberHoldsItsShareOfTheRoomsObjectsAndTheMasterOneMoreForTheScene) {
    RawClient& master = Connect("master");
    RawClient& member = Connect("member");
    msg::CreateRoom create;
    create.maxPlayers = 3;  // 1000 objects: four shares of 250
    master.Send(create);
    Step();
    member.Send(msg::JoinRandom{});
    Step();
    room::WireBuffer data;
    room::EncodeValueArray({}, data);
    auto make = [&](RawClient& c, int32_t member, int count) {
        for (int i = 1; i <= count; ++i) {
            msg::Instantiate object;
            object.viewId = member * room::kViewIdsPerMember + i;
            object.resource = "Prop";
            object.data = data.span();
            c.Send(object);
        }
        Step(2);
    };
    auto refused = [](const RawClient& c) {
        size_t n = 0;
        for (const auto& e : c.All<msg::Error>())
            n += e.code == static_cast<int32_t>(room::ErrorCode::LimitExceeded);
        return n;
    };
    make(member, 2, 255);
    EXPECT_EQ(refused(member), 5u);
    EXPECT_EQ(master.All<msg::Instantiated>().size(), 250u);
    make(master, 1, 501);  // its own share and the scene's
    EXPECT_EQ(refused(master), 1u);
    EXPECT_EQ(member.All<msg::Instantiated>().size(), 500u);
    // A destroyed object frees its place.
    member.Send(msg::Destroy{.viewId = 2001});
    Step();
    make(member, 2, 0);
    msg::Instantiate again;
    again.viewId = 2001;
    again.resource = "Prop";
    again.data = data.span();
    member.Send(again);
    Step(2);
    EXPECT_EQ(refused(member), 5u);
}

TEST_F(RoomServerTest, TheUsersOnlineCountForgetsApplicationsNobodyUses) {
    for (int i = 0; i < 20; ++i) {
        RawClient& c = Open();
        Step();
        c.Send(msg::Hello{room::kProtocolVersion, "app-" + std::to_string(i), "1", "x", now});
        Step();
        ASSERT_EQ(c.All<msg::Welcome>().size(), 1u);
        c.end->Disconnect();
        Step();
    }
    EXPECT_EQ(host.server().stats().peers, 0u);
    EXPECT_EQ(host.server().stats().applications, 0u);
    RawClient& a = Connect("a");
    RawClient& b = Connect("b");
    EXPECT_EQ(b.All<msg::Welcome>()[0].playersOnline, 2);
    a.end->Disconnect();
    Step();
    EXPECT_EQ(host.server().stats().applications, 1u);
}

TEST_F(RoomServerTest, AJoinRandomLooksOnlyAtRoomsItsFilterCanMatchAndPaysForThem) {
    // 300 rooms of one member each: "C0" is the room's number, "C1" is 1 everywhere.
    std::vector<RawClient*> owners;
    for (int i = 0; i < 300; ++i) {
        RawClient& owner = Connect("owner" + std::to_string(i));
        msg::CreateRoom create;
        create.roomProps.Set("C0", Value(i));
        create.roomProps.Set("C1", Value(1));
        create.lobbyKeys = {"C0", "C1"};
        owner.Send(create);
        owners.push_back(&owner);
    }
    Step();
    auto join = [](RawClient& c, const std::string& filter, int times = 1) {
        msg::JoinRandom request;
        request.filter = filter;
        for (int i = 0; i < times; ++i) c.Send(request);
    };
    auto joinedRoom = [](const RawClient& c) {
        for (const auto& r : c.All<msg::JoinResult>())
            if (r.code == 0) return r.roomName;
        return std::string();
    };
    // The index finds a room by its properties, also after the master changed them.
    RawClient& finder = Connect("finder");
    join(finder, "C0 = 7 AND C1 = 1");
    msg::SetProperties loosen;
    loosen.props.Set("C0", Value(1000));
    owners[5]->Send(loosen);
    RawClient& late = Connect("late");
    join(late, "C0 = 1000");
    Step(2);
    EXPECT_EQ(joinedRoom(finder), joinedRoom(*owners[7]));
    EXPECT_EQ(joinedRoom(late), joinedRoom(*owners[5]));

    // Filters that match nothing: cheap when the index rules every room out, charged by the
    // rooms left to look at otherwise (300 rooms cost 6 messages more each).
    RawClient& cheap = Connect("cheap");
    join(cheap, "C0 = 99999", 500);
    RawClient& costly = Connect("costly");
    join(costly, "C1 = 1 AND C0 > 99999", 250);
    Step(2);
    EXPECT_TRUE(cheap.All<msg::Disconnect>().empty());
    EXPECT_EQ(cheap.All<msg::JoinResult>().size(), 500u);
    ASSERT_EQ(costly.All<msg::Disconnect>().size(), 1u);
    EXPECT_EQ(costly.All<msg::Disconnect>()[0].cause, room::DisconnectCause::RateLimited);
    EXPECT_LT(costly.All<msg::JoinResult>().size(), 250u);
}

TEST_F(RoomServerTest, ADroppedMemberKeepsItsPlaceUntilItsTimeRunsOutAndOnlyItsTokenTakesItBack) {
    RawClient& a = Connect("a");
    RawClient& b = Connect("b");
    msg::CreateRoom create;
    create.rejoinSeconds = 30;
    a.Send(create);
    Step();
    b.Send(msg::JoinRandom{});
    Step();
    const msg::JoinResult first = a.All<msg::JoinResult>().at(0);
    const std::string token = first.rejoinToken;
    EXPECT_EQ(first.rejoinSeconds, 30);
    EXPECT_GE(token.size(), 32u) << "128 bits or more";
    EXPECT_NE(b.All<msg::JoinResult>().at(0).rejoinToken, token);
    msg::SetProperties hp;
    hp.target = 1;
    hp.props.Set("hp0", Value(77));
    a.Send(hp);
    room::WireBuffer data;
    room::EncodeValueArray({}, data);
    msg::Instantiate hero;
    hero.viewId = 1001;
    hero.resource = "Character";
    hero.data = data.span();
    a.Send(hero);
    Step(2);

    // The master's connection drops without a leave: it stays, away, and the master role moves.
    a.end->Disconnect();
    Step(2);
    ASSERT_EQ(b.All<msg::MemberInactive>().size(), 1u);
    EXPECT_EQ(b.All<msg::MemberInactive>()[0].member, 1);
    ASSERT_FALSE(b.All<msg::MasterChanged>().empty());
    EXPECT_EQ(b.All<msg::MasterChanged>().back().master, 2);
    EXPECT_TRUE(b.All<msg::MemberLeft>().empty());
    // A newcomer finds its table and its object, and it still counts against the room's size.
    RawClient& c = Connect("c");
    c.Send(msg::JoinRandom{});
    Step(2);
    const msg::JoinResult seen = c.All<msg::JoinResult>().at(0);
    ASSERT_EQ(seen.members.size(), 3u);
    EXPECT_EQ(seen.members[0].id, 1);
    EXPECT_EQ(*seen.members[0].props.Find("hp0"), Value(77));
    EXPECT_EQ(c.All<msg::Instantiated>().size(), 1u);

    // Another's place cannot be taken with a guess; the token takes it back.
    RawClient& thief = Connect("thief");
    thief.Send(msg::Rejoin{first.roomName, 1, std::string(token.size(), '0')});
    Step();
    ASSERT_EQ(thief.All<msg::JoinResult>().size(), 1u);
    EXPECT_EQ(thief.All<msg::JoinResult>()[0].code,
              static_cast<int32_t>(room::ErrorCode::GameFull));
    RawClient& back = Connect("a");
    back.Send(msg::Rejoin{first.roomName, 1, token});
    Step(2);
    const msg::JoinResult rejoined = back.All<msg::JoinResult>().at(0);
    ASSERT_EQ(rejoined.code, 0) << rejoined.message;
    EXPECT_EQ(rejoined.kind, room::JoinKind::Rejoin);
    EXPECT_EQ(rejoined.localMember, 1);
    EXPECT_EQ(rejoined.master, 2) << "the master role does not come back";
    EXPECT_NE(rejoined.rejoinToken, token) << "a new token at every rejoin";
    EXPECT_EQ(back.All<msg::Instantiated>().size(), 1u);
    ASSERT_EQ(b.All<msg::MemberActive>().size(), 1u);
    EXPECT_EQ(b.All<msg::MemberActive>()[0].member, 1);
    // Calls reach it again.
    room::WireBuffer args;
    room::EncodeValueArray({}, args);
    b.Send(msg::Call{.viewId = 1001,
                     .method = "RPCHit",
                     .target = room::CallTarget::Member,
                     .targetMember = 1,
                     .args = args.span()});
    Step(2);
    EXPECT_EQ(back.All<msg::CallEvent>().size(), 1u);

    // Away again, now past the time: an ordinary leave, objects and all; no way back after it.
    back.end->Disconnect();
    Step(2);
    b.Send(msg::Call{.viewId = 1001,
                     .method = "RPCHit",
                     .target = room::CallTarget::Member,
                     .targetMember = 1,
                     .args = args.span()});
    Step(60 * 31);
    ASSERT_EQ(b.All<msg::MemberLeft>().size(), 1u);
    EXPECT_EQ(b.All<msg::MemberLeft>()[0].member, 1);
    RawClient& late = Connect("a");
    late.Send(msg::Rejoin{first.roomName, 1, rejoined.rejoinToken});
    Step();
    ASSERT_EQ(late.All<msg::JoinResult>().size(), 1u);
    EXPECT_NE(late.All<msg::JoinResult>()[0].code, 0);

    // A member the server closes leaves at once, even where places are kept.
    c.SendBytes({0xc1});
    Step(2);
    EXPECT_EQ(b.All<msg::MemberLeft>().size(), 2u);
    EXPECT_EQ(b.All<msg::MemberInactive>().size(), 2u);
}

TEST(RoomServerLogTest, PeerTextCannotForgeALineAndClosesAreThrottled) {
    struct Case {
        const char* text;
        const char* logged;
    };
    const Case cases[] = {
        {"Ann", "Ann"},
        {"Ann\n2026 ERROR forged", "Ann\\x0a2026 ERROR forged"},
        {"a\\b", "a\\\\b"},
        {"line\nbreak\r", "line\\x0abreak\\x0d"},
        {"bell\x07"
         "del\x7f",
         "bell\\x07del\\x7f"},
        {"\xc2\x85next line", "\\u0085next line"},
        {"Zo\xc3\xab", "Zo\xc3\xab"},  // other text is kept as it is
    };
    for (const auto& c : cases) EXPECT_EQ(LogText(c.text), c.logged) << c.text;

    LogThrottle throttle(3);
    uint64_t held = 0;
    int allowed = 0;
    for (int i = 0; i < 10; ++i) allowed += throttle.Allow(0.5, held);
    EXPECT_EQ(allowed, 3);
    ASSERT_TRUE(throttle.Allow(1.6, held));
    EXPECT_EQ(held, 7u);
    for (int i = 0; i < 5; ++i) throttle.Allow(1.7, held);
    EXPECT_EQ(throttle.TakeHeldBack(2.0), 0u) << "its second has not ended";
    EXPECT_EQ(throttle.TakeHeldBack(2.7), 3u);
    EXPECT_EQ(throttle.TakeHeldBack(4.0), 0u);

    // Through the server: a nickname with a newline in it, and a flood of silent connections.
    server::ServerLog log(server::LogLevel::Warning);
    LoopbackRoomHost host(ServerOptions{}, {}, log);
    std::vector<std::unique_ptr<LoopbackClientTransport>> ends;
    testing::internal::CaptureStderr();
    double now = 0;
    auto step = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            host.Step(now += 1.0 / 60);
            for (auto& end : ends) end->Poll([](room::Channel, std::span<const uint8_t>) {});
        }
    };
    ends.push_back(host.transport().CreateClient());
    ends.back()->Connect("");
    step(1);
    room::WireBuffer out;
    room::EncodeMessage(msg::Hello{room::kProtocolVersion, "quillet", "1", "Eve\nforged", 0}, out);
    ends.back()->Send(room::Channel::Reliable, out.span());
    step(1);
    ends.back()->Send(room::Channel::Reliable, std::vector<uint8_t>{0xc1});  // not msgpack
    step(1);
    for (int i = 0; i < 200; ++i) {
        ends.push_back(host.transport().CreateClient());
        ends.back()->Connect("");
    }
    step(60 * 4);
    const std::string written = testing::internal::GetCapturedStderr();
    std::istringstream lines(written);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        ++count;
        EXPECT_NE(line.rfind("forged", 0), 0u) << "a forged line: " << line;
    }
    EXPECT_NE(written.find("Eve\\x0aforged"), std::string::npos) << written;
    EXPECT_LE(count, 30) << "201 closes";
    EXPECT_NE(written.find("more closed peers not logged"), std::string::npos);
}

// A member that stops reading is closed once what waits for it passes the limit, and its
// queue is freed; a member that reads the same traffic stays, and the room goes on.
TEST_F(RoomServerTest, AMemberThatStopsReadingIsClosedOnceItsQueuePassesTheLimit) {
    RawClient& reader = Connect("reader");
    RawClient& sender = Connect("sender");
    RawClient& stalled = Connect("stalled");
    Room({&reader, &sender, &stalled});
    stalled.reading = false;
    room::WireBuffer args;
    room::EncodeValueArray({Value(room::Bytes(1000, 7))}, args);
    const msg::Call call{.viewId = 1,
                         .method = "RPCLoad",
                         .target = room::CallTarget::Others,
                         .targetMember = 0,
                         .args = args.span()};
    const size_t readerBefore = reader.All<msg::CallEvent>().size();
    int sent = 0;
    for (int frame = 0; frame < 60 && host.server().stats().members == 3; ++frame) {
        for (int i = 0; i < 3; ++i, ++sent) sender.Send(call);  // within the sender's rate limit
        Step();
    }
    ASSERT_EQ(host.server().stats().members, 2u) << "the stalled member was never closed";
    EXPECT_GT(sent * 1000, 32 * 1024) << "closed before its queue could reach the limit";
    EXPECT_EQ(host.transport().QueuedReliableBytes(stalled.end->peer()), 0u);
    Step(2);
    EXPECT_EQ(reader.All<msg::CallEvent>().size() - readerBefore, static_cast<size_t>(sent));
    ASSERT_EQ(reader.All<msg::MemberLeft>().size(), 1u);
    EXPECT_EQ(reader.All<msg::MemberLeft>()[0].member, 3);
    stalled.reading = true;
    stalled.Poll();
    EXPECT_FALSE(stalled.open());
    EXPECT_TRUE(reader.open());
    EXPECT_TRUE(sender.open());
}

}  // namespace
}  // namespace quillet::roomd

namespace quillet::roomd {
namespace {

TEST(AdmissionControlTest, ClosesAfterTwoSecondsBehindAndOpensAfterOneCaughtUp) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> ticks;  // (now, lag), 10 ms apart or as given
        bool open;
    };
    auto steady = [](double from, double until, double lag) {
        std::vector<std::pair<double, double>> ticks;
        const auto steps = std::lround((until - from) / 0.01);
        for (long i = 0; i <= steps; ++i)
            ticks.emplace_back(from + static_cast<double>(i) * 0.01, lag);
        return ticks;
    };
    auto join = [](std::vector<std::pair<double, double>> a,
                   const std::vector<std::pair<double, double>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Ticks whose first batch finds `lag` and whose last finds the socket empty.
    auto polls = [&](double from, double until, double lag) {
        std::vector<std::pair<double, double>> ticks;
        for (const auto& [now, behind] : steady(from, until, lag)) {
            ticks.emplace_back(now, behind);
            ticks.emplace_back(now, 0);
        }
        return ticks;
    };
    const std::vector<Case> cases = {
        {"behind 1.9 s", steady(0, 1.9, 0.03), true},
        {"behind 2 s", steady(0, 2.0, 0.03), false},
        {"at the limit is not behind", steady(0, 5, 0.02), true},
        {"a tick on time starts the count anew",
         join(steady(0, 1.5, 0.03), join({{1.51, 0}}, steady(1.52, 3.4, 0.03))), true},
        {"one stall of 2.5 s", {{10, 2.5}}, false},
        {"ticks that lag, each drained by its last batch", polls(0, 2.0, 0.03), false},
        {"caught up 0.9 s", join(steady(0, 2.0, 0.03), steady(2.01, 2.9, 0.001)), false},
        {"caught up 1 s", join(steady(0, 2.0, 0.03), steady(2.01, 3.01, 0.001)), true},
        {"behind again while catching up",
         join(join(steady(0, 2.0, 0.03), steady(2.01, 2.8, 0)),
              join({{2.81, 0.05}}, steady(2.82, 3.5, 0))),
         false},
    };
    for (const Case& c : cases) {
        AdmissionControl admission({.lagSeconds = 0.02});
        for (const auto& [now, lag] : c.ticks) admission.Observe(now, lag);
        EXPECT_EQ(admission.open(), c.open) << c.what;
    }
    AdmissionControl off({.lagSeconds = 0});
    for (const auto& [now, lag] : steady(0, 10, 5.0)) off.Observe(now, lag);
    EXPECT_TRUE(off.open()) << "off";
}

// The core's busy share closes admission before any lag shows, and holds it closed while the
// core stays busy; lag alone decides when the share is not asked for.
TEST(AdmissionControlTest, ABusyCoreClosesAfterTwoSecondsAndOpensOnceQuietAndCaughtUp) {
    struct Case {
        const char* what;
        double busyShare;                                       // option: 0 counts lag only
        std::vector<std::tuple<double, double, double>> ticks;  // (now, lag, busy share)
        bool open;
    };
    auto steady = [](double from, double until, double lag, double busy) {
        std::vector<std::tuple<double, double, double>> ticks;
        const auto steps = std::lround((until - from) / 0.25);
        for (long i = 0; i <= steps; ++i)
            ticks.emplace_back(from + static_cast<double>(i) * 0.25, lag, busy);
        return ticks;
    };
    auto join = [](std::vector<std::tuple<double, double, double>> a,
                   const std::vector<std::tuple<double, double, double>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases = {
        {"busy 1.75 s", 0.95, steady(0, 1.75, 0, 0.99), true},
        {"busy 2 s, on time", 0.95, steady(0, 2, 0, 0.99), false},
        {"just under the share", 0.95, steady(0, 5, 0, 0.94), true},
        {"a quiet window starts the count anew", 0.95,
         join(steady(0, 1.5, 0, 0.99), steady(1.75, 3.5, 0, 0.5)), true},
        {"busy share not asked for", 0, steady(0, 5, 0, 1.0), true},
        {"on time but still busy", 0.95, join(steady(0, 2, 0, 0.99), steady(2.25, 6, 0, 0.97)),
         false},
        {"quiet 0.75 s", 0.95, join(steady(0, 2, 0, 0.99), steady(2.25, 3, 0, 0.5)), false},
        {"quiet and on time 1 s", 0.95, join(steady(0, 2, 0, 0.99), steady(2.25, 3.25, 0, 0.5)),
         true},
        {"quiet but behind", 0.95, join(steady(0, 2, 0, 0.99), steady(2.25, 5, 0.05, 0.5)), false},
    };
    for (const Case& c : cases) {
        AdmissionControl admission({.lagSeconds = 0.02, .busyShare = c.busyShare});
        for (const auto& [now, lag, busy] : c.ticks) {
            admission.Observe(now, lag);
            admission.ObserveBusy(now, busy);
        }
        EXPECT_EQ(admission.open(), c.open) << c.what;
    }
    AdmissionControl off({.lagSeconds = 0, .busyShare = 0.95});
    for (const auto& [now, lag, busy] : steady(0, 10, 0, 1.0)) off.ObserveBusy(now, busy);
    EXPECT_TRUE(off.open()) << "admission control off";
}

// Members go only while admission is closed, the lag is over its limit and not falling, and
// the core is busy with the server's own work; then as many as the lag grew by, within bounds,
// with a step's pause after each shed.
TEST(LoadShedderTest, ShedsWhileBehindOnItsOwnWorkAndHoldsWhileCatchingUp) {
    struct Step {
        double lag;
        double busy = 1.0;
        bool admissionOpen = false;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;  // 0.25 s apart
        std::vector<size_t> due;  // of 1,000 members, per step
    };
    const std::vector<Case> cases = {
        {"lag holds over the limit", {{0.3}, {0.3}, {0.3}, {0.3}}, {20, 0, 20, 0}},
        {"under the limit", {{0.09}, {0.09}}, {0, 0}},
        {"admission still open", {{0.3, 1.0, true}, {0.3, 1.0, true}}, {0, 0}},
        {"the core is held by others", {{0.3, 0.5}, {0.4, 0.5}}, {0, 0}},
        {"lag grows 0.2 s a second: a tenth at most",
         {{0.2}, {0.25}, {0.3}, {0.35}},
         {20, 0, 100, 0}},
        {"lag grows 0.02 s a second", {{0.2}, {0.2}, {0.21}}, {20, 0, 40}},
        {"falling", {{0.5}, {0.5}, {0.49}, {0.4}, {0.3}}, {20, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        LoadShedder shedder({.lagSeconds = 0.1});
        shedder.Due(0, false, 1000);  // starts the first step
        // The step before: as far behind, admission still open.
        shedder.ObserveLag(c.steps.front().lag);
        double now = 0.25;
        EXPECT_EQ(shedder.Due(now, true, 1000), 0u) << c.what;
        std::vector<size_t> due;
        for (const Step& step : c.steps) {
            shedder.ObserveBusy(step.busy);
            shedder.ObserveLag(step.lag);
            now += 0.25;
            due.push_back(shedder.Due(now, step.admissionOpen, 1000));
        }
        EXPECT_EQ(due, c.due) << c.what;
    }
    LoadShedder few({.lagSeconds = 0.1});
    few.Due(0, false, 3);
    few.ObserveBusy(1);
    few.ObserveLag(1);
    EXPECT_EQ(few.Due(0.25, false, 3), 1u) << "at least one";
    LoadShedder jump({.lagSeconds = 0.1});
    jump.Due(0, false, 1000);
    jump.ObserveBusy(1);
    jump.ObserveLag(0.6);
    EXPECT_EQ(jump.Due(0.25, false, 1000), 100u) << "a sudden stall: the most at once";
    LoadShedder off({.lagSeconds = 0});
    off.ObserveBusy(1);
    off.ObserveLag(5);
    EXPECT_EQ(off.Due(1, false, 1000), 0u) << "off";
}

class AdmissionTest : public RoomServerTest {
protected:
    AdmissionTest() : RoomServerTest(WithAdmission()) {}
    static ServerOptions WithAdmission() {
        ServerOptions o = Options();
        o.admission.lagSeconds = 0.02;
        o.shedding.lagSeconds = 0.1;
        return o;
    }
    static std::optional<room::DisconnectCause> Closed(const RawClient& c) {
        const auto byes = c.All<msg::Disconnect>();
        if (byes.empty()) return std::nullopt;
        return byes.back().cause;
    }
};

TEST_F(AdmissionTest, ABehindServerRefusesNewMembersAsFullButTakesBackItsOwnAndOpensAgain) {
    RawClient& a = Connect("a");
    RawClient& b = Connect("b");
    msg::CreateRoom create;
    create.roomName = "arena";
    create.rejoinSeconds = 30;
    a.Send(create);
    Step();
    b.Send(msg::JoinRandom{});
    Step();
    const std::string token = a.All<msg::JoinResult>().at(0).rejoinToken;
    ASSERT_EQ(b.All<msg::JoinResult>().at(0).code, 0);

    // Three seconds behind at once: a stall that long closes admission.
    host.server().ObserveLag(now, 3.0);
    ASSERT_FALSE(host.server().stats().admissionOpen);
    RawClient& random = Connect("random");  // the hello itself is taken: it may be a rejoin
    random.Send(msg::JoinRandom{});
    RawClient& creator = Connect("creator");
    creator.Send(msg::CreateRoom{});
    RawClient& byName = Connect("by-name");
    msg::JoinRoom named;
    named.roomName = "arena";
    byName.Send(named);
    Step(2);
    for (RawClient* refused : {&random, &creator, &byName}) {
        EXPECT_EQ(Closed(*refused), room::DisconnectCause::MaxCcuReached);
        EXPECT_TRUE(refused->All<msg::JoinResult>().empty());
    }
    EXPECT_EQ(host.server().stats().refusedAsFull, 3u);
    EXPECT_EQ(host.server().stats().rooms, 1u) << "nothing was created";

    // A member that drops comes back whatever the lag, and the room keeps relaying.
    a.end->Disconnect();
    Step(2);
    RawClient& back = Connect("a");
    back.Send(msg::Rejoin{"arena", 1, token});
    Step(2);
    ASSERT_EQ(back.All<msg::JoinResult>().size(), 1u);
    EXPECT_EQ(back.All<msg::JoinResult>()[0].code, 0);
    EXPECT_FALSE(Closed(back));
    room::WireBuffer args;
    room::EncodeValueArray({}, args);
    b.Send(msg::Call{
        .viewId = 1, .method = "RPCPing", .target = room::CallTarget::Others, .args = args.span()});
    Step(2);
    EXPECT_EQ(back.All<msg::CallEvent>().size(), 1u);

    // Caught up for a second: new members are taken again.
    for (int i = 0; i < 70; ++i) {
        host.server().ObserveLag(now, 0.001);
        Step();
    }
    ASSERT_TRUE(host.server().stats().admissionOpen);
    RawClient& late = Connect("late");
    late.Send(msg::JoinRandom{});
    Step(2);
    ASSERT_EQ(late.All<msg::JoinResult>().size(), 1u);
    EXPECT_EQ(late.All<msg::JoinResult>()[0].code, 0);
}

// A server that stays behind on its own work with admission closed lets its newest members go,
// told it is full, and keeps the ones it has held longest, a rejoiner and a seat holder.
TEST_F(AdmissionTest, AServerStillBehindShedsItsNewestMembersFirst) {
    RawClient& a = Connect("a");
    RawClient& b = Connect("b");
    RawClient& seated = Connect("seated");
    RawClient& c = Connect("c");
    msg::CreateRoom create;
    create.roomName = "arena";
    create.rejoinSeconds = 30;
    a.Send(create);
    Step();
    b.Send(msg::JoinRandom{});
    Step();
    msg::CreateRoom held;
    held.roomName = "held";
    held.seat = "seat-1";  // another server of the fleet sent it here
    seated.Send(held);
    Step();
    c.Send(msg::JoinRandom{});
    Step();
    for (RawClient* m : {&a, &b, &seated, &c}) ASSERT_EQ(m->All<msg::JoinResult>().at(0).code, 0);
    // The member who came back on a new connection is no newcomer.
    const std::string token = a.All<msg::JoinResult>().at(0).rejoinToken;
    a.end->Disconnect();
    Step(2);
    RawClient& back = Connect("a");
    back.Send(msg::Rejoin{"arena", 1, token});
    Step(2);
    ASSERT_EQ(back.All<msg::JoinResult>().at(0).code, 0);

    host.server().ObserveLag(now, 3.0);  // admission closes
    ASSERT_FALSE(host.server().stats().admissionOpen);
    auto behind = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            host.server().ObserveBusy(now, 1.0);
            host.server().ObserveLag(now, 0.5);
            Step();
        }
    };
    // Closed at once as full (the cause goes in the transport's goodbye), its queue dropped.
    const auto full = static_cast<size_t>(room::DisconnectCause::MaxCcuReached);
    behind(20);  // a step and its pause: one member goes
    EXPECT_FALSE(c.open());
    EXPECT_TRUE(b.open()) << "the older member stays while one shed may do";
    EXPECT_EQ(host.server().stats().shed, 1u);
    EXPECT_EQ(host.server().stats().closedByCause[full], 1u);
    behind(60);
    EXPECT_FALSE(b.open());
    EXPECT_TRUE(back.open());
    EXPECT_TRUE(seated.open());
    EXPECT_FALSE(Closed(back));
    EXPECT_EQ(host.server().stats().shed, 2u);
    EXPECT_EQ(host.server().stats().closedByCause[full], 2u);
    EXPECT_EQ(host.server().stats().members, 2u);

    // On a core held by something else, or with the lag falling, no one more would go; caught
    // up, admission opens again and no one is shed.
    for (int i = 0; i < 70; ++i) {
        host.server().ObserveBusy(now, 0.3);
        host.server().ObserveLag(now, 0.001);
        Step();
    }
    EXPECT_TRUE(host.server().stats().admissionOpen);
    EXPECT_EQ(host.server().stats().shed, 2u);
}

}  // namespace
}  // namespace quillet::roomd
