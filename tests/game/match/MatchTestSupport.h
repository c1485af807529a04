#pragma once

#include "game/GameComponents.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/character/CharacterState.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/match/TimeController.h"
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

/// Machines that go from the match shell through matchmaking to a map, as the game does.
/// The accounts are filled in as the lobby would have them after signing in.
struct MatchWorld {
    std::unique_ptr<test::TestWorld> world;

    void Build(int machines, GameplayModeType mode) {
        test::TestWorld::Options o;
        o.machines = machines;
        o.setup = [mode](Machine& m, int i) {
            RegisterGameComponents(m.content().registry());
            GameObject* managers = m.Instantiate("Managers");
            managers->setName("Managers");
            m.scenes().DontDestroyOnLoad(*managers);
            auto* account = managers->GetComponent<ServerNetworkManager>();
            account->EditAccount().nickName =
                "Player" + std::to_string(i) + "#100" + std::to_string(i);
            account->EditAccount().level = 1;
            account->EditAccount().elo = 1500 + 10 * i;
            HeroModel hero;
            hero.isPossessed = true;
            hero.heroID = "hero_001_blackman";
            hero.skinID = 1;
            account->EditAccount().heroList = {hero};
            auto* net = managers->GetComponent<RealtimeNetworkManager>();
            net->gameplayMode = mode;
            net->serverAddress = "loopback";
        };
        world = std::make_unique<test::TestWorld>(o);
    }

    void Enter(int i) { world->machine(i).scenes().LoadScene("Ingame"); }
    /// Enters the match shell and waits until the machine is in a room with its map and its hero.
    bool EnterAndWait(int i) {
        Enter(i);
        return world->StepUntil(
            [&] {
                return MapLoaded(i) && world->room(i).inRoom() &&
                       world->room(i).localMember().characterObject();
            },
            10);
    }

    bool MapLoaded(int i) { return TimeController::Instance(world->machine(i)) != nullptr; }

    /// Fight and closing margin shortened on machine i once its map is there.
    void Shorten(int i, int fightSeconds) {
        auto* t = TimeController::Instance(world->machine(i));
        t->rumbleFightTime = fightSeconds;
        t->roomClosingMargin = fightSeconds / 2;
    }

    std::vector<CharacterState*> Characters(int i) {
        return world->machine(i).scenes().FindObjectsOfType<CharacterState>();
    }
};

}  // namespace quillet::test
