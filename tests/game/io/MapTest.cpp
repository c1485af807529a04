/*
 * Loads the real arena map and checks what the io mode needs from it: spawn points on open ground,
 * bead zones, named markers, camera and walkable routes. The fixture builds a fresh machine for
 * each map test, loads the scene and steps it a few frames, so the tests start from a map that is
 * already running. Rays cast straight down tell ground, other objects and pits apart. The skin
 * test at the end stands alone, with its own machine and no map.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/EngineComponents.h"
#include "engine/Machine.h"
#include "engine/camera/Camera.h"
#include "engine/navigation/NavigationWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/GameComponents.h"
#include "game/character/Skin.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/io/BeadZone.h"
#include "game/match/SpawnController.h"
#include "game/match/SpawnPoint.h"

namespace quillet {
namespace {

// The arena on one machine in the io mode, without a room: geometry, navigation and beads are
// all local.
struct MapTest : testing::Test {
    std::unique_ptr<Machine> m;

    void SetUp() override {
        MachineConfig config;
        // A fixed seed makes random choices, such as where beads land, repeat from run to run.
        config.seed = 11;
        m = std::make_unique<Machine>(std::move(config));
        RegisterEngineComponents(m->content().registry());
        RegisterGameComponents(m->content().registry());
        GameObject& managers = m->CreateObject("Managers");
        managers.AddComponent<RealtimeNetworkManager>().gameplayMode = GameplayModeType::F4A_IO;
        // The manager has to outlive the scene load below, so that the io mode set here still
        // holds when the map's components start.
        m->scenes().DontDestroyOnLoad(managers);
        m->scenes().LoadScene("Map_Tolp_01");
        // Three frames, a tenth of a second in total, let the loaded objects start; the zone test
        // relies on them for its beads.
        for (int i = 0; i < 3; ++i) m->Step(1.0 / 30);
        ASSERT_EQ(m->scenes().activeSceneName(), "Map_Tolp_01");
    }
    GameObject& Find(const std::string& name) {
        GameObject* o = m->scenes().Find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    /// What a ray straight down from high above a point meets first.
    GameObject* Below(float x, float z) {
        // The ray starts at height 30 and is 100 long, so it reaches down to -70. Null means there
        // is nothing at all under the point, which is how a pit shows.
        auto hit = m->physics().Raycast({x, 30, z}, -vec3::up, 100);
        return hit ? hit->gameObject() : nullptr;
    }
    int GroundLayer() { return m->content().layers().NameToLayer("Ground"); }
};

TEST_F(MapTest, TheArenaHasItsPointsZonesMarkersAndCamera) {
    // Indexing the map with a type that has no points makes an empty list, so a missing type fails
    // the size checks below.
    std::map<SpawnPointType, std::vector<GameObject*>> points;
    for (SpawnPoint* p : m->scenes().FindObjectsOfType<SpawnPoint>())
        points[p->type].push_back(&p->gameObject());
    EXPECT_GE(points[SpawnPointType::CHARACTER_SPAWN].size(), 10u);
    for (auto t : {SpawnPointType::EXPLOSIVE_BOX_SPAWN, SpawnPointType::MEDICAL_BOX_SPAWN,
                   SpawnPointType::RANDOM_BOX_SPAWN})
        EXPECT_GE(points[t].size(), 1u) << static_cast<int>(t);
    // Every point stands on open ground.
    for (auto& [type, list] : points)
        for (GameObject* p : list) {
            Vec3 at = p->transform().position();
            GameObject* under = Below(at.x, at.z);
            ASSERT_NE(under, nullptr) << p->name();
            // A point over a wall, prop or platform on another layer fails here, and the message
            // names what was in the way.
            EXPECT_EQ(under->layer(), GroundLayer()) << p->name() << " is over " << under->name();
        }

    EXPECT_GE(m->scenes().FindObjectsOfType<BeadZone>().size(), 4u);
    // Find does the checking itself, by failing the test when a name is missing, so its result is
    // not used.
    for (const char* name : {"Turret 1", "Turret 2", "Door 1", "Door 2", "Springboard 1",
                             "Springboard 2", "BGM Setting"})
        Find(name);
    EXPECT_LT(Find("DeadZoneOverride").transform().position().y, -1.0f);

    Camera* camera = Camera::main(*m);
    ASSERT_NE(camera, nullptr);
    EXPECT_TRUE(camera->orthographic);
    // The forward vector has length 1, so a y below -0.5 means the camera is pitched down by more
    // than 30 degrees.
    EXPECT_LT(camera->transform().forward().y, -0.5f);  // looking down
    EXPECT_NE(SpawnController::Instance(*m), nullptr);
}

// Takes no steps of its own: the zones must have scattered their first beads during the frames in
// SetUp, without going over their own limit.
TEST_F(MapTest, EveryZoneScattersBeadsOnTheGroundAndThePitsHaveNoFloor) {
    for (BeadZone* z : m->scenes().FindObjectsOfType<BeadZone>()) {
        EXPECT_GT(z->currentNumberOfBeadExp, 0) << z->gameObject().name();
        EXPECT_LE(z->currentNumberOfBeadExp, z->numberOfBeadExp);
    }
    // The pits lie on both sides of the arena at x = 27 and x = -27, and the ray must fall through
    // them without a hit.
    EXPECT_EQ(Below(27, 0), nullptr);
    EXPECT_EQ(Below(-27, 0), nullptr);
    ASSERT_NE(Below(0, 20), nullptr);
    EXPECT_EQ(Below(0, 20)->layer(), GroundLayer());
}

// Sends paths from one start to four targets and compares both whether the path is complete and
// whether it uses a link. The ground and ramp cases must do without a link, so a needless jump
// fails as well as a missing one.
TEST_F(MapTest, NavigationReachesTheRaisedPlatformOnlyByItsLinkAndNeverTheIsolatedOne) {
    NavMeshPath path;
    const Vec3 start{-15, 0, -5};
    struct Case {
        const char* what;
        Vec3 to;
        bool complete, needsLink;
    };
    const Case cases[] = {
        {"across the open ground", {15, 0, 10}, true, false},
        {"up the ramp onto the terrace", {-21, 1.5f, 25}, true, false},
        {"the raised platform", {18, 3, -21}, true, true},
        {"the isolated platform", {20, 5, 20}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m->navigation().CalculatePath(start, c.to, path);
        EXPECT_EQ(path.status == NavMeshPathStatus::PathComplete, c.complete);
        // A path that is not complete stops somewhere short of the target, so its end and its
        // links say nothing useful.
        if (!c.complete) continue;
        EXPECT_LT(math::Distance(path.corners.back(), c.to), 1.0f);
        bool link = false;
        // The flags are bit sets, one for each corner; a single corner with the link-start bit is
        // enough to mark the whole path as using a link.
        for (uint8_t f : path.cornerFlags) link = link || (f & NavMeshPath::kLinkStart);
        EXPECT_EQ(link, c.needsLink);
    }
}

TEST(Skins, EveryBotSkinHasABodyColourAndPartsThatBuild) {
    MachineConfig config;
    Machine m(std::move(config));
    RegisterEngineComponents(m.content().registry());
    RegisterGameComponents(m.content().registry());
    GameObject& reader = m.CreateObject("Reader");
    // The prefix already holds two zeros, so the names run from skin_001_01 to skin_009_01. This
    // works for one-digit numbers; 10 would give skin_0010_01.
    for (int i = 1; i <= 9; ++i) {
        std::string name = "skin_00" + std::to_string(i) + "_01";
        SCOPED_TRACE(name);
        std::string error;
        auto skin = Skin::Load(reader, name, error);
        ASSERT_TRUE(skin) << error;
        EXPECT_TRUE(skin->material);
        // front() on an empty list is undefined, so both lists are checked before their first
        // parts are built.
        ASSERT_FALSE(skin->headParts.empty());
        ASSERT_FALSE(skin->backParts.empty());
        for (const auto& part : {skin->headParts.front(), skin->backParts.front()})
            EXPECT_NE(m.Instantiate(part, vec3::zero, kIdentity, nullptr), nullptr) << part;
    }
}

}  // namespace
}  // namespace quillet
