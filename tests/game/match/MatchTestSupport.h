#pragma once

#include "support/TestWorld.h"

namespace quillet::test {

/// Connects every machine and puts them all in one room made by machine 0.
inline void MeetInOneRoom(TestWorld& world, const room::PropertyTable& roomProps = {}) {
    for (int i = 0; i < world.size(); ++i) world.Connect(i, "player" + std::to_string(i));
    world.StepUntil([&] { return world.room(world.size() - 1).isConnected(); }, 5);
    CreateRoomOptions create;
    create.lobbyName = "test";
    create.lobbyKind = room::LobbyKind::Default;
    create.initialProperties = roomProps;
    world.room(0).CreateRoom(create);
    world.StepUntil([&] { return world.room(0).inRoom(); }, 5);
    for (int i = 1; i < world.size(); ++i) {
        JoinRandomRoomOptions join;
        join.lobbyName = "test";
        join.lobbyKind = room::LobbyKind::Default;
        world.room(i).JoinRandomRoom(join);
        world.StepUntil([&] { return world.room(i).inRoom(); }, 5);
    }
    world.StepSeconds(0.3);
}

}  // namespace quillet::test
