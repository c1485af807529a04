/*
 * Checks how pools hand out and take back copies of content templates, running a whole Machine
 * instead of isolated classes. A fixture registers a counting component and two templates, and its
 * helper puts pools on one shared PoolsManager. Tests then spawn and despawn, either on a pool
 * directly or through the manager's static calls, and read the results from message counts, object
 * state, pool counters and the captured log. Time passes only when a test calls Step, so timed
 * returns and destruction are checked after stepping.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/AudioSource.h"
#include "engine/pool/DespawnIn.h"
#include "engine/pool/PoolsManager.h"

namespace quillet {
namespace {

// Sits on both the bullet and its Trail child, so the counts show whether messages reach
// components further down the copy and not just those on its root.
struct SpawnCounter : Component {
    int spawns = 0, despawns = 0;
    void OnSpawn() override { ++spawns; }
    void OnDespawn() override { ++despawns; }
};

struct Pools : testing::Test {
    Machine m{test::FixtureConfig()};
    PoolsManager* manager = nullptr;

    void SetUp() override {
        test::Quiet(m);
        // Templates refer to the component by this registered string in their "type" fields, so
        // the two spellings must match.
        m.content().registry().Register<SpawnCounter>("SpawnCounter");
        m.content().AddTemplate(
            "Projectiles/Bullet",
            {{"name", "Bullet"},
             {"components", {{{"type", "SpawnCounter"}}, {{"type", "AudioSource"}}}},
             {"children", {{{"name", "Trail"}, {"components", {{{"type", "SpawnCounter"}}}}}}}});
        m.content().AddTemplate("Bead", {{"components", {{{"type", "DespawnIn"}, {"time", 2.0}}}}});
    }

    // Builds a pool and registers it, handing ownership to the manager; the returned reference is
    // to the pool the manager holds. The first call in a test makes the manager and later calls
    // reuse it. The mode and growth flag vary by test, while the audio flags are fixed, and the
    // checks on playing and stopped sounds depend on them.
    Pool& MakePool(const std::string& templateName, int size, bool grow, DespawnMode mode) {
        if (!manager) manager = &m.CreateObject("Pools").AddComponent<PoolsManager>();
        auto p = std::make_unique<Pool>();
        p->templateName = templateName;
        p->size = size;
        p->allowGrowth = grow;
        p->mode = mode;
        p->audioSourceHandling = playOnSpawn | stopOnDespawn;
        return manager->RegisterPool(std::move(p));
    }
};

TEST_F(Pools, InitialiseMakesExactlySizeParkedCopiesUnderTheirRoot) {
    Pool& pool = MakePool("Projectiles/Bullet", 3, false, DespawnMode::Deactivate);
    EXPECT_EQ(pool.poolName(), "Bullet");
    EXPECT_EQ(pool.leftCount(), 3);
    EXPECT_TRUE(pool.Audio);
    EXPECT_EQ(pool.Type(), PoolType::Audio);
    GameObject* instances = m.scenes().Find("Instances");
    ASSERT_NE(instances, nullptr);
    Transform* root = instances->transform().Find("Bullet_Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->childCount(), 3u);
    EXPECT_FALSE(root->GetChild(0).gameObject().activeSelf());
    EXPECT_EQ(root->GetChild(0).gameObject().name(), "Bullet");
}

TEST_F(Pools, SpawnAndDespawnDeliverMessagesToEveryComponentAndStartSounds) {
    Pool& pool = MakePool("Projectiles/Bullet", 1, false, DespawnMode::Deactivate);
    // The only copy leaves its parking root on being handed out: it has no parent and stands at
    // the requested world position.
    GameObject* b = pool.Spawn({1, 2, 3}, kIdentity);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->activeInHierarchy());
    EXPECT_EQ(b->transform().parent(), nullptr);
    EXPECT_EQ(b->transform().position(), Vec3(1, 2, 3));
    EXPECT_EQ(b->GetComponent<SpawnCounter>()->spawns, 1);
    EXPECT_EQ(b->transform().Find("Trail")->gameObject().GetComponent<SpawnCounter>()->spawns, 1);
    EXPECT_TRUE(b->GetComponent<AudioSource>()->isPlaying());

    // Despawn tells by its result whether it took the copy back. The second call below returns
    // false, sends no further OnDespawn and leaves the counters at one parked and none out.
    EXPECT_TRUE(pool.Despawn(*b));
    EXPECT_FALSE(b->activeSelf());
    EXPECT_EQ(b->GetComponent<SpawnCounter>()->despawns, 1);
    EXPECT_FALSE(b->GetComponent<AudioSource>()->isPlaying());
    // Taking back a copy twice changes nothing the second time.
    EXPECT_FALSE(pool.Despawn(*b));
    EXPECT_EQ(b->GetComponent<SpawnCounter>()->despawns, 1);
    EXPECT_EQ(pool.leftCount(), 1);
    EXPECT_EQ(pool.spawnedCount(), 0);
}

TEST_F(Pools, ExhaustionAndGrowth) {
    Pool& fixed = MakePool("Projectiles/Bullet", 1, false, DespawnMode::Deactivate);
    // Takes the single copy, so both static calls that follow meet an empty pool that may not
    // grow. They return null alike, but only the call by pool name writes to the log.
    ASSERT_NE(PoolsManager::SpawnTemplate(m, "Projectiles/Bullet", {}, kIdentity), nullptr);
    m.log().clearCaptured();
    EXPECT_EQ(PoolsManager::SpawnTemplate(m, "Projectiles/Bullet", {}, kIdentity), nullptr);
    EXPECT_TRUE(m.log().captured().empty());  // the template path logs nothing
    EXPECT_EQ(PoolsManager::Spawn(m, "Bullet", {}, kIdentity), nullptr);
    EXPECT_TRUE(m.log().Contains("No such object left"));
    EXPECT_EQ(fixed.size, 1);

    fixed.allowGrowth = true;
    m.log().clearCaptured();
    // One copy is already out and none is parked, so each of the three spawns has to add a copy:
    // size goes from 1 to 1 + 3 = 4, all four are out, and the log holds three growth lines.
    for (int i = 0; i < 3; ++i) ASSERT_NE(fixed.Spawn({}, kIdentity), nullptr);
    EXPECT_EQ(fixed.size, 4);
    EXPECT_EQ(fixed.spawnedCount(), 4);
    EXPECT_EQ(m.log().Count("New object of Bulletadded"), 3u);
}

TEST_F(Pools, MoveModeParksCopiesSwitchedOnAtTheParkingPosition) {
    Pool& pool = MakePool("Projectiles/Bullet", 1, true, DespawnMode::Move);
    GameObject* a = pool.Spawn({5, 0, 0}, kIdentity);
    // The pool began with one copy and it is already out, so this spawn can only be met by growth.
    GameObject* grown = pool.Spawn({6, 0, 0}, kIdentity);
    ASSERT_TRUE(a && grown);
    EXPECT_TRUE(grown->activeInHierarchy());  // a copy made by growth is handed out switched on too
    PoolsManager::Despawn(*a);
    EXPECT_TRUE(a->activeSelf());
    EXPECT_EQ(a->transform().position(), Vec3(-100, -100, -100));
}

TEST_F(Pools, DespawnInReturnsTheCopyAfterItsTimeEachHandOut) {
    Pool& pool = MakePool("Bead", 1, false, DespawnMode::Move);
    for (int round = 0; round < 2; ++round) {
        GameObject* bead = pool.Spawn({}, kIdentity);
        ASSERT_NE(bead, nullptr) << round;
        // 99 steps of 0.02 s make 1.98 s, just short of the template's 2.0 s, so the bead is still
        // out. The one step after the loop reaches 2.00 s and returns it. The pool holds a single
        // bead and cannot grow, so the second round gets one only because the first came back, and
        // it must again last the full time.
        for (int i = 0; i < 99; ++i) m.Step(0.02);
        EXPECT_TRUE(pool.IsSpawned(*bead)) << round;
        m.Step(0.02);
        EXPECT_FALSE(pool.IsSpawned(*bead)) << round;
    }
}

TEST_F(Pools, ForeignObjectIsDestroyedWithAWarningAndManagerIsMadeOnDemand) {
    GameObject& stray = m.CreateObject("stray");
    // Taken while the object lives, because the plain reference must not be used after the step
    // below destroys it.
    Ref<GameObject> ref(stray);
    PoolsManager::Despawn(stray);  // no manager yet: one is made
    EXPECT_NE(m.scenes().Find("Pool manager"), nullptr);
    EXPECT_TRUE(m.log().Contains("came from no pool"));
    m.Step(0);
    EXPECT_FALSE(ref);
}

TEST_F(Pools, PoolsConfiguredInATemplateStartWithTheManager) {
    // Pools can be set up from data alone: "mode" 1 reads as Move, and the two copies exist as
    // soon as the host is instantiated, with no step between.
    m.content().AddTemplate(
        "PoolHost",
        {{"components",
          {{{"type", "PoolsManager"},
            {"pools", {{{"template", "Projectiles/Bullet"}, {"size", 2}, {"mode", 1}}}}}}}});
    GameObject* host = m.Instantiate("PoolHost");
    ASSERT_NE(host, nullptr);
    auto* pm = host->GetComponent<PoolsManager>();
    ASSERT_EQ(pm->pools.size(), 1u);
    // Item looks a pool up by its pool name, "Bullet", whereas Templates lists the full template
    // path.
    EXPECT_EQ(pm->Item("Bullet")->leftCount(), 2);
    EXPECT_EQ(pm->Item("Bullet")->mode, DespawnMode::Move);
    EXPECT_EQ(pm->Templates(), std::vector<std::string>{"Projectiles/Bullet"});
    m.content().AddTemplate(
        "BadPools", {{"components", {{{"type", "PoolsManager"}, {"pools", {{{"size", -1}}}}}}}});
    // A negative size makes the whole instantiation fail with null, and the error names the field
    // by its path, including the index of the pool in the list.
    EXPECT_EQ(m.Instantiate("BadPools"), nullptr);
    EXPECT_NE(m.content().lastError().find("pools: [0]: size"), std::string::npos)
        << m.content().lastError();
}

}  // namespace
}  // namespace quillet
