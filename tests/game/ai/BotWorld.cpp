/*
 * Builds a one-machine world whose player is already in a room, then places characters in it
 * through the room. The constructor loads the match shell and the arena, connects, creates a room
 * and checks for a navigation mesh, waiting for each network stage before starting the next. Spawn
 * relies on that finished state, and UntilAlive is the usual next call, since a new character need
 * not be alive at once.
 */
#include "BotWorld.h"

#include <gtest/gtest.h>

#include "BuildPaths.h"
#include "engine/EngineComponents.h"
#include "engine/navigation/NavMeshAgent.h"
#include "game/character/CharacterComponents.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInstantiationData.h"
#include "game/character/CharacterMovement.h"
#include "game/flow/OptionManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/hud/FloatingHud.h"
#include "game/hud/KillFeed.h"
#include "game/match/CharacterTeam.h"
#include "game/match/PickNickNameManager.h"
#include "game/match/TeamController.h"
#include "game/match/TimeController.h"
#include "services/room/NetworkView.h"
#include "services/room/RoomComponents.h"
#include "support/MatchShell.h"

namespace quillet {

BotWorld::BotWorld(GameplayModeType mode) {
    test::TestWorld::Options o;
    o.machines = 1;
    o.frameTime = 1.0 / 50.0;
    o.contentRoots = {std::filesystem::path(QUILLET_SOURCE_DIR) / "tests/game/ai/fixtures/content",
                      std::filesystem::path(QUILLET_SOURCE_DIR) / "content"};
    // The mode is captured by value because this function is stored in the options and called by
    // the test world.
    o.setup = [mode](Machine& m, int) {
        test::AddMatchShell(m, mode, {"Ajax#6305", "Blitz#3471", "Cobalt#7468", "Dagger#1791"},
                            TimerModeType::FIGHTING);
        m.scenes().LoadScene("BotArena", LoadSceneMode::Additive);
    };
    world_ = std::make_unique<test::TestWorld>(o);
    world_->Connect(0, "player0");
    // Expectations are used here since the fatal assertions return from the function, which a
    // constructor does not allow. A failure is recorded and construction goes on.
    EXPECT_TRUE(world_->StepUntil([&] { return world_->room(0).isConnected(); }, 5));
    CreateRoomOptions create;
    create.lobbyName = "mainLobby";
    world_->room(0).CreateRoom(create);
    EXPECT_TRUE(world_->StepUntil([&] { return world_->room(0).inRoom(); }, 5));
    EXPECT_TRUE(machine().navigation().hasMesh());
}

BotWorld::~BotWorld() = default;

CharacterState* BotWorld::Spawn(int characterId, const Vec3& position) {
    CharacterInstantiationData data;
    data.characterID = characterId;
    GameObject* o =
        world_->room(0).Instantiate("Character", position, kIdentity, 0, data.ToValues());
    EXPECT_NE(o, nullptr);
    // A failed spawn gives null on top of the recorded failure, so a caller that uses the result
    // unchecked would crash.
    if (!o) return nullptr;
    auto* state = o->GetComponent<CharacterState>();
    state->characterHealth->Reset();
    state->characterMovement->Reset(position);
    return state;
}

CharacterState* BotWorld::SpawnStill(int characterId, const Vec3& position) {
    CharacterState* c = Spawn(characterId, position);
    // Only the walking speed is cleared; the AI keeps searching, aiming and firing.
    if (c) c->GetComponent<NavMeshAgent>()->speed = 0.0f;
    return c;
}

bool BotWorld::UntilAlive(std::initializer_list<CharacterState*> characters) {
    return StepUntil(
        [&] {
            // All must be alive in the same check, and the pointers must not be null. The wait
            // gives up after 5 seconds.
            for (CharacterState* c : characters)
                if (c->CurrentState() != CharacterStateType::ALIVE) return false;
            return true;
        },
        5);
}

}  // namespace quillet
