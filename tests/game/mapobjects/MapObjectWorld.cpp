/*
 * Builds a small networked match on the map-objects test scene and offers helpers to spawn, find
 * and move characters in it. The constructor works in a fixed order: prepare each machine, load
 * the scenes, fill the spawner's box lists, connect, let machine 0 create the room, let the others
 * join, and wait for the room's clock. Tests can therefore start with all members in one room.
 * Characters are then created through the owner's room and looked up on other machines by owner
 * and character ID.
 */
#include "MapObjectWorld.h"

#include "BuildPaths.h"
#include "engine/EngineComponents.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/character/CharacterComponents.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInstantiationData.h"
#include "game/character/CharacterMovement.h"
#include "game/flow/OptionManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/hud/FloatingHud.h"
#include "game/hud/KillFeed.h"
#include "game/mapobjects/MapObjectComponents.h"
#include "game/match/CharacterTeam.h"
#include "game/match/PickNickNameManager.h"
#include "game/match/SpawnController.h"
#include "game/match/SpawnPoint.h"
#include "game/match/TeamController.h"
#include "game/match/TimeController.h"
#include "services/room/NetworkView.h"
#include "services/room/RoomComponents.h"
#include "support/MatchShell.h"

namespace quillet {

namespace {
// The spawner's box lists, as it fills them after a map load, without spawning characters.
void FillBoxPoints(Machine& m) {
    // Must run after the scene's objects exist, since it searches for them. Points of other types,
    // such as character spawns, are ignored.
    SpawnController* spawner = SpawnController::Instance(m);
    ASSERT_NE(spawner, nullptr);
    for (SpawnPoint* p : m.scenes().FindObjectsOfType<SpawnPoint>()) {
        Ref<GameObject> o(p->gameObject());
        if (p->type == SpawnPointType::EXPLOSIVE_BOX_SPAWN)
            spawner->explosiveBoxPositions.push_back(o);
        if (p->type == SpawnPointType::MEDICAL_BOX_SPAWN) spawner->medicalKitPositions.push_back(o);
        if (p->type == SpawnPointType::RANDOM_BOX_SPAWN)
            spawner->randomItemBoxesPositions.push_back(o);
    }
}
}  // namespace

MapObjectWorld::MapObjectWorld(Options options) : options_(options) {
    test::TestWorld::Options o;
    o.machines = options_.machines;
    // Frames last 0.02 seconds, so half a second takes 25 of them.
    o.frameTime = 1.0 / 50.0;
    o.contentRoots = {
        std::filesystem::path(QUILLET_SOURCE_DIR) / "tests/game/mapobjects/fixtures/content",
        std::filesystem::path(QUILLET_SOURCE_DIR) / "content"};
    o.setup = [this](Machine& m, int) {
        test::AddMatchShell(m, options_.mode, {"Ajax#6305", "Blitz#3471"}, TimerModeType::FIGHTING);
        ComponentRegistry& r = m.content().registry();
        // Component types have to be registered before the scenes that use them are loaded;
        // registerMore comes before extraScenes for the same reason.
        RegisterMapObjectComponents(r);
        r.Register<SpawnController>("SpawnController");
        r.Register<SpawnPoint>("SpawnPoint");
        if (options_.registerMore) options_.registerMore(r);

        GameObject& floor = m.CreateObject("Floor");
        // The box is 1 thick, so with its centre at -0.5 the top lies exactly at height 0, where
        // the characters stand.
        floor.transform().setPosition({0, -0.5f, 0});
        floor.AddComponent<BoxCollider>().size = {200, 1, 200};
        // Additive loading keeps the match shell and the floor created above.
        m.scenes().LoadScene("MapObjectsTest", LoadSceneMode::Additive);
        for (const std::string& scene : options_.extraScenes)
            m.scenes().LoadScene(scene, LoadSceneMode::Additive);
    };
    world_ = std::make_unique<test::TestWorld>(o);
    world_->Step();
    for (int i = 0; i < world_->size(); ++i) {
        // Done before there is a room, so the lists are ready when machine 0 becomes master and
        // starts to create props from them.
        FillBoxPoints(machine(i));
        world_->Connect(i, "player" + std::to_string(i));
    }
    // The ASSERT macros return from the enclosing function and cannot be used in a constructor, so
    // EXPECT is used and a failure does not stop the set-up.
    EXPECT_TRUE(world_->StepUntil(
        [&] {
            for (int i = 0; i < world_->size(); ++i)
                if (!room(i).isConnected()) return false;
            return true;
        },
        5));
    CreateRoomOptions create;
    create.lobbyName = "mainLobby";
    room(0).CreateRoom(create);
    EXPECT_TRUE(world_->StepUntil([&] { return room(0).inRoom(); }, 5));
    // The others join one at a time in index order. A test in which the master leaves counts on
    // machine 1 being next in line.
    for (int i = 1; i < world_->size(); ++i) {
        JoinRandomRoomOptions join;
        join.lobbyName = "mainLobby";
        room(i).JoinRandomRoom(join);
        EXPECT_TRUE(world_->StepUntil([&] { return room(i).inRoom(); }, 5));
    }
    // Waits for the room's clock to leave zero before a test can use times taken from it.
    EXPECT_TRUE(world_->StepUntil([&] { return room(0).serverTime() > 0.0001; }, 5));
    world_->StepSeconds(0.3);
}

MapObjectWorld::~MapObjectWorld() = default;

RoomService& MapObjectWorld::room(int i) {
    return world_->room(i);
}

// Creates the character through machine i's room, with its ID in the instantiation data, then
// resets health and movement on the owner's side. Returns null after a recorded failure if nothing
// was created.
CharacterState* MapObjectWorld::Spawn(int i, int characterId, const Vec3& position) {
    CharacterInstantiationData data;
    data.characterID = characterId;
    GameObject* o = room(i).Instantiate("Character", position, kIdentity, 0, data.ToValues());
    EXPECT_NE(o, nullptr);
    if (!o) return nullptr;
    auto* state = o->GetComponent<CharacterState>();
    state->characterHealth->Reset();
    state->characterMovement->Reset(position);
    // Only ID 0 is the member's hero; other IDs are further characters of the same member and must
    // not replace it.
    if (characterId == 0) room(i).SetMemberCharacterObject(member(i).id(), o);
    return state;
}

CharacterState* MapObjectWorld::CopyOn(int j, const CharacterState& c) {
    // The owner is looked up again by ID, because machine j has its own room with its own member
    // entries.
    RoomMember owner = room(j).FindMember(c.OwnerPlayer().id());
    return CharacterState::GetCharacterWithPlayerAndCharacterId(machine(j), owner, c.characterID);
}

void MapObjectWorld::Place(CharacterState& c, const Vec3& position) {
    c.characterMovement->Reset(position);
    // Pushes the new position into the physics world at once, so triggers and rays do not work
    // with the old place until the next step.
    c.machine().physics().SyncTransforms();
}

}  // namespace quillet
