/*
 * Drives a room server and its clients by hand on one simulated clock, so tests run without real
 * waiting. Step moves the time on, lets the server work, then services each connection and gathers
 * its events in a log. The other helpers start an operation and step until its state settles.
 */
#include "LoopbackWorld.h"

#include <gtest/gtest.h>

namespace quillet::room {

LoopbackWorld::LoopbackWorld(roomd::ServerOptions options, roomd::LoopbackOptions network)
    : host_(std::move(options), network, log_) {}

RoomConnection& LoopbackWorld::Add() {
    auto transport = host_.transport().CreateClient();
    roomd::LoopbackClientTransport* end = transport.get();
    // Callers keep references to connections while this vector grows. They stay valid because each
    // connection lives behind its own unique_ptr; a reference to an Entry would not.
    entries_.push_back({std::make_unique<RoomConnection>(std::move(transport)), {}, end});
    return *entries_.back().connection;
}

RoomConnection& LoopbackWorld::Connect(const std::string& nickname, const std::string& version) {
    RoomConnection& c = Add();
    ConnectSettings settings;
    settings.gameVersion = version;
    settings.nickname = nickname;
    EXPECT_EQ(c.Connect(settings, now_), ErrorCode::Ok);
    EXPECT_TRUE(StepUntil([&] { return c.connected(); })) << nickname << " did not connect";
    // Drops the events of connecting, so a test starts with an empty log.
    Take(c);
    return c;
}

void LoopbackWorld::Create(RoomConnection& c, CreateRoomOptions options) {
    ASSERT_EQ(c.CreateRoom(options), ErrorCode::Ok);
    // Joining ends on success and on failure alike, so inRoom() has to tell them apart.
    ASSERT_TRUE(StepUntil([&] { return c.state() != ClientState::Joining; }));
    ASSERT_TRUE(c.inRoom()) << Names(log(c));
}

bool LoopbackWorld::JoinRandom(RoomConnection& c, JoinRandomOptions options) {
    EXPECT_EQ(c.JoinRandom(options), ErrorCode::Ok);
    EXPECT_TRUE(StepUntil([&] { return c.state() != ClientState::Joining; }));
    return c.inRoom();
}

void LoopbackWorld::Step(int frames) {
    for (int i = 0; i < frames; ++i) {
        now_ += kFrame;
        host_.Step(now_);
        for (auto& entry : entries_) {
            entry.connection->Service(now_);
            while (auto event = entry.connection->PollEvent())
                entry.events.push_back(std::move(*event));
        }
    }
}

LoopbackWorld::Entry& LoopbackWorld::EntryOf(const RoomConnection& c) {
    for (auto& entry : entries_) {
        if (entry.connection.get() == &c) return entry;
    }
    throw std::logic_error("not a connection of this world");
}

std::vector<RoomEvent> LoopbackWorld::Take(const RoomConnection& c) {
    return std::exchange(EntryOf(c).events, {});
}

std::vector<RoomEvent>& LoopbackWorld::log(const RoomConnection& c) {
    return EntryOf(c).events;
}

std::string Names(const std::vector<RoomEvent>& events) {
    std::string out;
    for (const auto& event : events) {
        if (!out.empty()) out += ", ";
        out += RoomEventName(event);
    }
    return out;
}

}  // namespace quillet::room
