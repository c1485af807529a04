/*
 * Builds a set of simulated machines and brings them into one room, then spawns characters and
 * finds their copies for the tests. Machine 0 creates the room, the others join it, and the match
 * phase is set last on all of them. Objects and members are looked up per machine, so a test must
 * ask for the view of the machine it wants to check.
 */
#include "CharacterWorld.h"

#include <algorithm>

#include "BuildPaths.h"
#include "engine/EngineComponents.h"
#include "engine/physics/BoxCollider.h"
#include "game/character/CharacterComponents.h"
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

// The setup callback reads options_ through this, so world_ is built in the body, once options_ is
// filled, although it is declared first.
CharacterWorld::CharacterWorld(Options options) : options_(std::move(options)) {
    test::TestWorld::Options o;
    o.machines = options_.machines;
    o.frameTime = options_.frameTime;
    o.contentRoots = {
        std::filesystem::path(QUILLET_SOURCE_DIR) / "tests/game/character/fixtures/content",
        std::filesystem::path(QUILLET_SOURCE_DIR) / "content"};
    o.setup = [this](Machine& m, int) {
        test::AddMatchShell(m, options_.mode, options_.botNames);

        // The box is 1 high and centred at y = -0.5, so its top lies at y = 0, the default spawn
        // height.
        GameObject& floor = m.CreateObject("Floor");
        floor.transform().setPosition({0, -0.5f, 0});
        floor.AddComponent<BoxCollider>().size = {200, 1, 200};
    };
    world_ = std::make_unique<test::TestWorld>(o);
    for (int i = 0; i < world_->size(); ++i) world_->Connect(i, "player" + std::to_string(i));
    bool connected = world_->StepUntil(
        [&] {
            for (int i = 0; i < world_->size(); ++i)
                if (!world_->room(i).isConnected()) return false;
            return true;
        },
        5);
    // A constructor cannot use ASSERT_TRUE, which returns from the function, so a failed wait is
    // recorded and the set-up goes on.
    EXPECT_TRUE(connected);
    CreateRoomOptions create;
    create.lobbyName = "mainLobby";
    world_->room(0).CreateRoom(create);
    EXPECT_TRUE(world_->StepUntil([&] { return world_->room(0).inRoom(); }, 5));
    // With 3 machines and joinLaterFrom 2 only machine 1 joins here; the default of 1000 lets them
    // all in.
    for (int i = 1; i < std::min(world_->size(), options_.joinLaterFrom); ++i) Join(i);
    EXPECT_TRUE(world_->StepUntil([&] { return world_->room(0).serverTime() > 0.0001; }, 5));
    SetPhase(TimerModeType::FIGHTING);
}

void CharacterWorld::Join(int i) {
    JoinRandomRoomOptions join;
    join.lobbyName = "mainLobby";
    world_->room(i).JoinRandomRoom(join);
    EXPECT_TRUE(world_->StepUntil([&] { return world_->room(i).inRoom(); }, 5));
    // Gives the room's existing objects and properties time to arrive, so CopyOn can be used right
    // after Join.
    world_->StepSeconds(0.2);
    Timer(i).timerMode = Timer(0).timerMode;
}

CharacterWorld::~CharacterWorld() = default;

RoomService& CharacterWorld::room(int i) {
    return world_->room(i);
}

RoomMember CharacterWorld::MemberSeenBy(int j, int i) {
    return room(j).FindMember(member(i).id());
}

TimeController& CharacterWorld::Timer(int i) {
    return *TimeController::Instance(machine(i));
}

KillFeed& CharacterWorld::Feed(int i) {
    return *machine(i).Instance<KillFeed>();
}

void CharacterWorld::SetPhase(TimerModeType phase) {
    for (int i = 0; i < world_->size(); ++i) Timer(i).timerMode = phase;
}

// The characterId argument replaces any id in data. Nothing is stepped here, so other machines
// need time before CopyOn finds the character. Returns null, with a test failure, if the room
// creates nothing.
CharacterState* CharacterWorld::Spawn(int i, int characterId, const Vec3& position,
                                      CharacterInstantiationData data) {
    data.characterID = characterId;
    GameObject* o = room(i).Instantiate("Character", position, kIdentity, 0, data.ToValues());
    EXPECT_NE(o, nullptr);
    if (!o) return nullptr;
    auto* state = o->GetComponent<CharacterState>();
    state->characterHealth->Reset();
    state->characterMovement->Reset(position);
    return state;
}

// Matches owner and character id together, since every member's hero has id 0. The owner is looked
// up again in machine j's room, and the result can be null.
CharacterState* CharacterWorld::CopyOn(int j, const CharacterState& c) {
    RoomMember owner = room(j).FindMember(c.OwnerPlayer().id());
    return CharacterState::GetCharacterWithPlayerAndCharacterId(machine(j), owner, c.characterID);
}

}  // namespace quillet
