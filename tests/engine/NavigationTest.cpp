/*
 * Checks path queries, agents and mesh baking on the Arena map. The fixture loads the scene and
 * takes one step of zero length so that the surface bakes; tests then ask the navigation world
 * directly, or add agents and advance the machine in steps of 0.02 s. GoogleTest builds the
 * fixture anew for each test, so a test may clear or rebake the mesh without spoiling another.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavigationWorld.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"

namespace quillet {
namespace {

// The arena: a 30 m floor, a wall across z = -4 (x -4..4), a ramp up to a deck at (10, 2, 10),
// an isolated platform at (-10, 4, -10), and a ledge at (-10, 1.5, 10) reached by a link from
// (-6, 0, 10).
struct Navigation : testing::Test {
    Machine m{test::FixtureConfig()};

    void SetUp() override {
        test::Quiet(m);
        m.scenes().LoadScene("Arena");
        m.Step(0.0);  // the map's surface bakes when the scene starts
        // A fatal failure in SetUp keeps the test body from running; the last captured log line is
        // printed as a hint to why the bake gave no mesh.
        ASSERT_TRUE(m.navigation().hasMesh())
            << (m.log().captured().empty() ? "" : m.log().captured().back().text);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) m.Step(0.02);
    }
    // With a body the agent drives a capsule and Rigidbody, without one it moves the transform
    // itself. Rotation is frozen so that contacts cannot tip or spin the capsule.
    NavMeshAgent& Agent(const Vec3& feet, bool withBody) {
        GameObject& o = m.CreateObject("Bot");
        o.setLayer(m.content().layers().NameToLayer("Character"));
        o.transform().setPosition(feet);
        if (withBody) {
            auto& capsule = o.AddComponent<CapsuleCollider>();
            capsule.center = {0, 1, 0};
            capsule.friction = 0.0f;
            o.AddComponent<Rigidbody>().setConstraints(RigidbodyConstraints::FreezeRotation);
        }
        auto& agent = o.AddComponent<NavMeshAgent>();
        agent.speed = 3.5f;
        agent.acceleration = 8.0f;
        return agent;
    }
};

TEST_F(Navigation, PathsAreCompleteToReachablePointsAndPartialToTheIsolatedPlatform) {
    Vec3 start{0, 0, -10};
    struct Case {
        const char* what;
        Vec3 target;
        NavMeshPathStatus status;
    } cases[] = {
        {"round the wall", {0, 0, 10}, NavMeshPathStatus::PathComplete},
        {"up the ramp", {10, 2, 10}, NavMeshPathStatus::PathComplete},
        {"over the link", {-10, 1.5f, 10}, NavMeshPathStatus::PathComplete},
        {"the isolated platform", {-10, 4, -10}, NavMeshPathStatus::PathPartial},
        {"nowhere near the mesh", {100, 0, 100}, NavMeshPathStatus::PathInvalid},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        NavMeshPath path;
        bool found = m.navigation().CalculatePath(start, c.target, path);
        // A partial path still counts as found; only an invalid one makes the call return false.
        EXPECT_EQ(found, c.status != NavMeshPathStatus::PathInvalid);
        ASSERT_EQ(path.status, c.status);
        if (c.status == NavMeshPathStatus::PathInvalid) {
            EXPECT_TRUE(path.corners.empty());
            continue;
        }
        ASSERT_GE(path.corners.size(), 2u);
        EXPECT_NEAR(math::Distance(path.corners.front(), start), 0.0f, 0.2f);
        if (c.status == NavMeshPathStatus::PathComplete)
            EXPECT_NEAR(math::Distance(path.corners.back(), c.target), 0.0f, 0.2f);
        else  // it stops on the floor, nowhere near the platform top
            EXPECT_LT(path.corners.back().y, 0.5f);
    }
    NavMeshPath around;
    m.navigation().CalculatePath(start, {0, 0, 10}, around);
    // Straight through is 20 m. Round the wall's end at (4, -4) it is about 7.2 + 14.6 = 21.8 m,
    // so 20.5 tells the two apart.
    EXPECT_GT(around.Length(), 20.5f);  // the straight line would cross the wall
    NavMeshPath over;
    m.navigation().CalculatePath(start, {-10, 1.5f, 10}, over);
    size_t link = 0;
    // Finds the first corner where a link starts. If there is none, the index ends at the size and
    // the assertion below stops the test before the corners are indexed.
    while (link < over.corners.size() && !(over.cornerFlags[link] & NavMeshPath::kLinkStart))
        ++link;
    ASSERT_LT(link + 1, over.corners.size());
    EXPECT_NEAR(math::Distance(over.corners[link], {-6, 0, 10}), 0.0f, 0.3f);
    EXPECT_NEAR(math::Distance(over.corners[link + 1], {-10, 1.5f, 10}), 0.0f, 0.3f);
}

TEST_F(Navigation, AnAgentBrakesToStopAtItsStoppingDistance) {
    for (bool withBody : {true, false}) {
        SCOPED_TRACE(withBody ? "moving its body" : "moving its transform");
        NavMeshAgent& agent = Agent({-4, 0, 7}, withBody);
        agent.stoppingDistance = 2.0f;
        Vec3 goal{6, 0, 7};
        ASSERT_TRUE(agent.SetDestination(goal));
        EXPECT_EQ(agent.pathStatus(), NavMeshPathStatus::PathComplete);
        // One second in: at 8 m/s² the agent needs about 0.44 s to reach 3.5 m/s, and it has
        // covered less than 3 m of the 8 m it has to go.
        Steps(50);
        EXPECT_GT(math::Magnitude(agent.velocity()), 3.0f);  // under way at speed
        Steps(200);
        Vec3 at = agent.transform().position();
        // The goal is 10 m away, so with a stopping distance of 2 the agent should rest near x =
        // 4. Height is left out here and checked on its own below.
        EXPECT_NEAR(math::Distance(Vec3(at.x, 0, at.z), goal), 2.0f, 0.25f);
        EXPECT_LT(math::Magnitude(agent.velocity()), 0.05f);
        EXPECT_NEAR(at.y, 0.0f, 0.15f);  // the mesh lies within a cell height of the floor
        EXPECT_NEAR(math::Angle(agent.transform().forward(), vec3::right), 0.0f, 5.0f);
        // Removed at once, so the second pass starts from the same spot with no other agent in its
        // way.
        m.scenes().DestroyImmediate(agent.gameObject());
    }
}

TEST_F(Navigation, AnAgentWaitsAtALinkStartAndReportsTheLinkEnd) {
    NavMeshAgent& agent = Agent({0, 0, 10}, true);
    ASSERT_TRUE(agent.SetDestination({-10, 1.5f, 10}));
    EXPECT_FALSE(agent.isOnOffMeshLink());
    // The link starts 6 m away, about 2 s at 3.5 m/s with the run-up, so after 3 s the agent has
    // arrived and is waiting.
    Steps(150);
    ASSERT_TRUE(agent.isOnOffMeshLink());
    OffMeshLinkData link = agent.currentOffMeshLinkData();
    EXPECT_NEAR(math::Distance(link.startPos, {-6, 0, 10}), 0.0f, 0.3f);
    EXPECT_NEAR(math::Distance(link.endPos, {-10, 1.5f, 10}), 0.0f, 0.3f);
    Vec3 at = agent.transform().position();
    EXPECT_NEAR(math::Distance(Vec3(at.x, 0, at.z), {-6, 0, 10}), 0.0f,
                0.5f);  // not into the ledge
    // The agent stays at the link until it is told that the crossing is done; from then on it
    // belongs on the ledge, 1.5 m up.
    agent.CompleteOffMeshLink();
    EXPECT_FALSE(agent.isOnOffMeshLink());
    Steps(25);
    EXPECT_NEAR(agent.transform().position().y, 1.5f, 0.1f);
}

TEST_F(Navigation, AgentsOffTheMeshRefuseAndPathsGoStaleWhenTheMeshGoes) {
    // Six metres above the floor is too far from the mesh for the agent to be placed on it, so a
    // destination is refused as well.
    NavMeshAgent& flying = Agent({0, 6, 0}, false);
    EXPECT_FALSE(flying.isOnNavMesh());
    EXPECT_FALSE(flying.SetDestination({0, 0, 10}));
    NavMeshAgent& walker = Agent({2, 0, 8}, false);
    ASSERT_TRUE(walker.isOnNavMesh());
    ASSERT_TRUE(walker.SetDestination({-2, 0, 8}));
    EXPECT_FALSE(walker.isPathStale());
    m.navigation().Clear();
    Steps(1);
    EXPECT_TRUE(walker.isPathStale());
    EXPECT_FALSE(walker.isOnNavMesh());
}

TEST_F(Navigation, BakingRefusesBadSettingsAndEmptyGeometry) {
    NavMeshBuildSettings bad;
    bad.cellSize = 0.0f;
    EXPECT_EQ(m.navigation().Bake(bad).error, NavBakeError::BadSettings);
    // A refused bake leaves no mesh, not even the one SetUp had baked.
    EXPECT_FALSE(m.navigation().hasMesh());
    NavMeshBuildSettings nothing;
    nothing.layerMask = m.content().layers().GetMask({"Water"});
    EXPECT_EQ(m.navigation().Bake(nothing).error, NavBakeError::NoGeometry);
    NavMeshBuildSettings huge;
    // Cells of 1 mm over the 30 m floor would make 30,000 a side, 900 million in all.
    huge.cellSize = 0.001f;
    EXPECT_EQ(m.navigation().Bake(huge).error, NavBakeError::TooLarge);
    // The refusals above must not leave the world unable to bake with default settings.
    EXPECT_TRUE(m.navigation().Bake({}).ok());
}

}  // namespace
}  // namespace quillet
