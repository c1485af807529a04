/*
 * Checks the physics world on the Arena map: ray, overlap and cast queries, trigger and collision
 * callbacks, kinematic and dynamic bodies, teleports, scale, layers and repeatability. The fixture
 * loads the scene and takes a step of zero length; tests then build objects from colliders and
 * Rigidbodies and advance in steps of 0.02 s. Results are read back from transforms, from queries,
 * or from a listening component that counts callbacks. Newly added colliders can be queried at
 * once, but where a test changes an existing collider or moves its transform, it steps before it
 * asks again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "EngineTestSupport.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

namespace quillet {
namespace {

// Counts the callbacks its object receives and keeps the names of what entered its trigger. With
// disableOtherOnEnter set it switches the visitor's collider off from inside the callback, so a
// pair changes while it is being reported.
struct Contacts : Component {
    int enter = 0, stay = 0, exit = 0;
    int collisionEnter = 0, collisionStay = 0, collisionExit = 0;
    std::vector<std::string> others;
    Vec3 lastNormal{0.0f};
    bool disableOtherOnEnter = false;
    void OnTriggerEnter(Collider& c) override {
        ++enter;
        others.push_back(c.gameObject().name());
        if (disableOtherOnEnter) c.setEnabled(false);
    }
    void OnTriggerStay(Collider&) override {
        // Enter is counted first, so during a visit enter is one ahead of exit. A stay before the
        // enter or after the exit finds the two equal and fails.
        EXPECT_GT(enter, exit) << "stay outside enter/exit";
        ++stay;
    }
    void OnTriggerExit(Collider&) override { ++exit; }
    void OnCollisionEnter(const Collision& c) override {
        ++collisionEnter;
        // Only the first contact's normal is kept, and it stays zero if no collision brought a
        // contact point.
        if (!c.contacts.empty()) lastNormal = c.contacts[0].normal;
    }
    void OnCollisionStay(const Collision&) override { ++collisionStay; }
    void OnCollisionExit(const Collision&) override { ++collisionExit; }
};

struct Physics : testing::Test {
    Machine m{test::FixtureConfig()};

    void SetUp() override {
        test::Quiet(m);
        m.scenes().LoadScene("Arena");
        // Lets the scene start without any simulated time passing, so the tests begin from the
        // poses in the map.
        m.Step(0.0);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) m.Step(0.02);
    }
    GameObject& Named(const std::string& name) {
        GameObject* o = m.scenes().Find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    // A character-sized capsule standing with its feet at `feet`.
    GameObject& Character(const std::string& name, const Vec3& feet, bool kinematic) {
        GameObject& o = m.CreateObject(name);
        o.setLayer(m.content().layers().NameToLayer("Character"));
        o.transform().setPosition(feet);
        auto& capsule = o.AddComponent<CapsuleCollider>();
        // The centre is at half the height, so the capsule spans y 0 to 2 above the origin and the
        // object's position is where its feet are.
        capsule.center = {0, 1, 0};
        capsule.radius = 0.5f;
        capsule.height = 2.0f;
        // Without friction the floor does not slow a walker that was given a velocity; the trigger
        // test counts on a steady 2 m/s.
        capsule.friction = 0.0f;
        auto& body = o.AddComponent<Rigidbody>();
        body.setKinematic(kinematic);
        // Only tipping is frozen. The body may still turn about y.
        body.setConstraints(RigidbodyConstraints::FreezeRotationX |
                            RigidbodyConstraints::FreezeRotationZ);
        return o;
    }
    std::string HitName(const std::optional<RaycastHit>& hit) {
        return hit ? hit->gameObject()->name() : "(none)";
    }
};

TEST_F(Physics, RaycastHitsTheNearestSolidColliderOnTheMask) {
    // Something on "Ignore Raycast" in front of the wall: the default mask looks through it.
    GameObject& ghost = m.CreateObject("Ghost");
    ghost.setLayer(Layers::kIgnoreRaycast);
    ghost.transform().setPosition({0, 1, -6});
    ghost.AddComponent<BoxCollider>();
    // The capsule's radius of 0.5 puts its near face at z = -8.5, which is 1.5 m from a ray
    // starting at z = -10 and 3.5 m from one at z = -12.
    Character("Hero", {0, 0, -8}, false);
    GameObject& ball = m.CreateObject("Ball");
    ball.transform().setPosition({0, 1, -12});
    ball.AddComponent<SphereCollider>();
    uint32_t ground = m.content().layers().GetMask({"Ground"});
    // Distances follow from the shapes. The wall's near face is at z = -4.25, so a ray from z = -7
    // travels 2.75 m; its top is at y = 2, so a ray from y = 10 travels 8 m. With the ground mask
    // the same ray passes the wall and goes the full 10 m to the floor.
    struct Case {
        Vec3 origin, direction;
        uint32_t mask;
        std::string hit;
        float distance;
        Vec3 normal;
    } cases[] = {
        {{0, 10, -4}, {0, -1, 0}, Layers::kDefaultQueryMask, "Wall", 8.0f, {0, 1, 0}},
        {{0, 10, -4}, {0, -1, 0}, ground, "Floor", 10.0f, {0, 1, 0}},
        {{0, 1, -7}, {0, 0, 1}, Layers::kDefaultQueryMask, "Wall", 2.75f, {0, 0, -1}},
        {{0, 1, -10}, {0, 0, 1}, Layers::kAllLayers, "Hero", 1.5f, {0, 0, -1}},
        {{0, 1, -8}, {0, 0, 1}, Layers::kAllLayers, "Ghost", 1.5f, {0, 0, -1}},  // from inside Hero
        {{0, 1, -12}, {0, 0, 1}, Layers::kAllLayers, "Hero", 3.5f, {0, 0, -1}},  // inside Ball
        {{0, 1, -10}, {1, 0, 0}, Layers::kDefaultQueryMask, "(none)", 0, {}},
        // The pad is a trigger, and a ray from inside a collider does not hit it (a weapon
        // inside its carrier).
        {{0, 1, 1}, {0, 0, 1}, Layers::kDefaultQueryMask, "(none)", 0, {}},
        {{0, 1, -4}, {0, 0, 1}, Layers::kDefaultQueryMask, "(none)", 0, {}},
        {{0, 1, -10}, {0, 0, 0}, Layers::kDefaultQueryMask, "(none)", 0, {}},
        {{0, 1, -10}, {0, 0, 1}, Layers::kDefaultQueryMask, "(none)", 1.0f, {}},  // too short
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.hit + " from z " + std::to_string(c.origin.z));
        // In a row without a hit, a distance above zero is the reach to try: the last row stops
        // after 1 m, short of the hero's face at 1.5 m. Other rows search without limit.
        float reach = c.hit == "(none)" && c.distance > 0 ? c.distance : PhysicsWorld::kInfinity;
        auto hit = m.physics().Raycast(c.origin, c.direction, reach, c.mask);
        ASSERT_EQ(HitName(hit), c.hit);
        if (!hit) continue;
        // Rounded shapes are hit to within a few millimetres.
        EXPECT_NEAR(hit->distance, c.distance, 5e-3);
        // The expected normals have unit length, so a dot product of 1 means that both point the
        // same way.
        EXPECT_NEAR(glm::dot(hit->normal, c.normal), 1.0f, 1e-3);
        // Origin plus direction times distance gives the point only because the directions that
        // hit are unit vectors.
        EXPECT_NEAR(math::Distance(hit->point, c.origin + c.direction * c.distance), 0.0f, 5e-3);
    }
}

TEST_F(Physics, OverlapSphereListsTouchingSolidCollidersInEnableOrder) {
    // Made after the scene has loaded, so its collider is enabled after those of the map and is
    // listed behind them.
    GameObject& hero = Character("Hero", {0, 0, -3}, true);
    uint32_t ground = m.content().layers().GetMask({"Ground"});
    // The fourth row reaches from z -3.8 to -2.8 and so touches both the wall and the hero, whose
    // capsule spans -3.5 to -2.5. Its lowest point is at y = 0.5, which keeps the floor out. A
    // negative radius finds nothing.
    struct Case {
        Vec3 centre;
        float radius;
        uint32_t mask;
        std::vector<std::string> expected;
    } cases[] = {
        {{0, 0.2f, -4}, 0.5f, Layers::kDefaultQueryMask, {"Floor", "Wall"}},
        {{0, 0.2f, -4}, 0.5f, ground, {"Floor"}},
        {{0, 1, -4}, 0.1f, Layers::kDefaultQueryMask, {"Wall"}},  // wholly inside
        {{0, 1, -3.3f}, 0.5f, Layers::kDefaultQueryMask, {"Wall", "Hero"}},
        {{0, 1, 4}, 0.5f, Layers::kDefaultQueryMask, {}},  // only the trigger is there
        {{0, 1, 4}, -1.0f, Layers::kDefaultQueryMask, {}},
    };
    for (auto& c : cases) {
        std::vector<std::string> names;
        for (Collider* col : m.physics().OverlapSphere(c.centre, c.radius, c.mask))
            names.push_back(col->gameObject().name());
        // The lists are compared element by element, so a wrong order fails just as a missing name
        // does.
        EXPECT_EQ(names, c.expected) << "at z " << c.centre.z << " r " << c.radius;
    }
    EXPECT_EQ(hero.GetComponent<Collider>()->attachedRigidbody(), hero.GetComponent<Rigidbody>());
}

TEST_F(Physics, CapsuleCastBelowACharacterFindsGroundWithinATenthOfAMetre) {
    // The character ground test: a capsule from the body's own capsule lifted by the tolerance,
    // cast down twice the tolerance. The character's own capsule is not reported.
    constexpr float radius = 0.5f, height = 2.0f, tolerance = 0.1f;
    // The cast's lowest point starts at the lift plus the tolerance and travels 0.2 m. A lift of
    // 0.09 starts 0.19 above the floor and reaches it; a lift of 0.12 starts at 0.22 and does not.
    struct Case {
        float lift;
        bool onGround;
    } cases[] = {{0.0f, true}, {0.05f, true}, {0.09f, true}, {0.12f, false}, {1.0f, false}};
    for (auto& c : cases) {
        GameObject& hero = Character("Hero", {2, c.lift, -8}, true);
        Vec3 p = hero.transform().position();
        auto hit = m.physics().CapsuleCast(p + Vec3(0, height - radius, 0),
                                           p + Vec3(0, radius + tolerance, 0), radius, vec3::down,
                                           2 * tolerance);
        EXPECT_EQ(hit.has_value(), c.onGround) << "lift " << c.lift << " hit " << HitName(hit);
        if (hit) {
            EXPECT_EQ(HitName(hit), "Floor");
        }
        // Removed at once, or the next cast could report this hero in place of the floor.
        m.scenes().DestroyImmediate(hero);
    }
    auto ball = m.physics().SphereCast({2, 5, -8}, 0.5f, vec3::down);
    ASSERT_TRUE(ball);
    EXPECT_EQ(HitName(ball), "Floor");
    // The distance is how far the centre travels: from y = 5 down to 0.5, where the ball touches
    // the floor.
    EXPECT_NEAR(ball->distance, 4.5f, 1e-3);
}

TEST_F(Physics, CapsuleCastHitsAnswersWhetherCapsuleCastHitsAnything) {
    // The ground test asks only whether something is there; the answer must be the closest-hit
    // cast's, start overlaps skipped and degenerate capsules falling back alike.
    Character("Hero", {2, 0.05f, -8}, true);
    const float inf = PhysicsWorld::kInfinity, nan = std::nanf("");
    const Vec3 down = vec3::down, ahead{0, 0, 1};
    const uint32_t all = Layers::kDefaultQueryMask;
    // The first row is the ground test for a lift of 0.05: the lowest point is 0.65 - 0.5 = 0.15
    // above the floor, within the 0.2 m cast. In the second it is 0.3 and out of reach. Towards
    // the wall, the front starts at z = -5.5 and has 1.25 m to go to the face at -4.25, so 3 m
    // hits and 1 m does not.
    struct Case {
        const char* what;
        Vec3 p1, p2;
        float radius;
        Vec3 direction;
        float distance;
        uint32_t mask;
        bool hits;
    } cases[] = {
        {"ground test in the hero", {2, 1.55f, -8}, {2, 0.65f, -8}, 0.5f, down, 0.2f, all, true},
        {"lifted off the ground", {2, 1.7f, -8}, {2, 0.8f, -8}, 0.5f, down, 0.2f, all, false},
        {"in the wall to the floor", {0, 1.5f, -4}, {0, 1, -4}, 0.2f, down, 1.0f, all, true},
        {"in the wall, short", {0, 1.5f, -4}, {0, 1, -4}, 0.2f, down, 0.5f, all, false},
        {"towards the wall", {0, 1.5f, -6}, {0, 1, -6}, 0.5f, ahead, 3.0f, all, true},
        {"short of the wall", {0, 1.5f, -6}, {0, 1, -6}, 0.5f, ahead, 1.0f, all, false},
        {"through the trigger", {0, 1.8f, 1}, {0, 1.2f, 1}, 0.3f, ahead, 2.0f, all, false},
        {"ends meet: a ball", {2, 5, -8}, {2, 5, -8}, 0.5f, down, inf, all, true},
        {"a ball, short", {-2, 5, -8}, {-2, 5, -8}, 0.5f, down, 3.0f, all, false},
        {"no radius either: a ray", {-2, 5, -8}, {-2, 5, -8}, 0.0f, down, inf, all, true},
        {"no radius", {-2, 5, -8}, {-2, 4, -8}, 0.0f, down, inf, all, true},
        {"no layer", {2, 5, -8}, {2, 4, -8}, 0.5f, down, inf, 0u, false},
        {"no direction", {2, 5, -8}, {2, 4, -8}, 0.5f, vec3::zero, inf, all, false},
        {"not finite", {2, nan, -8}, {2, 4, -8}, 0.5f, down, inf, all, false},
    };
    for (auto& c : cases) {
        // Both calls get the same arguments and are held to the same expected answer, so if they
        // disagree at least one of them fails here.
        auto closest =
            m.physics().CapsuleCast(c.p1, c.p2, c.radius, c.direction, c.distance, c.mask);
        EXPECT_EQ(closest.has_value(), c.hits) << c.what << ": " << HitName(closest);
        EXPECT_EQ(
            m.physics().CapsuleCastHits(c.p1, c.p2, c.radius, c.direction, c.distance, c.mask),
            c.hits)
            << c.what;
    }
}

TEST_F(Physics, TriggersReportEnterStayExitToBothSidesForDynamicAndKinematicBodies) {
    for (bool kinematic : {false, true}) {
        SCOPED_TRACE(kinematic ? "kinematic moved by code" : "dynamic with a velocity");
        GameObject& walker = Character("Walker", {0, 0, 0}, kinematic);
        auto& mine = walker.AddComponent<Contacts>();
        auto& pad = Named("Pad").AddComponent<Contacts>();
        auto& body = *walker.GetComponent<Rigidbody>();
        // The kinematic walker gets no velocity, as the loop below moves its transform.
        if (!kinematic) body.setVelocity({0, 0, 2});
        // 2 m/s along z through the pad (z 3..5) with a 0.5 m capsule: inside for z 2.5..5.5.
        for (int i = 0; i < 250; ++i) {
            // 0.04 m in a step of 0.02 s is the same 2 m/s, so both kinds of body share the
            // expected counts.
            if (kinematic) walker.transform().Translate({0, 0, 0.04f});
            m.Step(0.02);
        }
        // 250 steps cover about 10 m, which proves that the walker went right through the pad and
        // was not stopped by it.
        EXPECT_GT(walker.transform().position().z, 8.0f);
        for (Contacts* side : {&mine, &pad}) {
            EXPECT_EQ(side->enter, 1);
            EXPECT_EQ(side->exit, 1);
            // Inside for 3 m at 0.04 m a step makes 75 steps. The slack of 2 allows for where the
            // steps fall at the two edges.
            EXPECT_NEAR(side->stay, 75, 2);  // every step inside, the first included
        }
        EXPECT_EQ(pad.others, std::vector<std::string>{"Walker"});
        EXPECT_EQ(mine.others, std::vector<std::string>{"Pad"});
        m.scenes().DestroyImmediate(walker);
        // Only the listener goes, as the pad belongs to the map. The next pass adds a new one
        // whose counts start at zero, and the step between lets the removal finish.
        m.Destroy(pad);
        m.Step(0.02);
    }
}

TEST_F(Physics, ABodysObjectHearsWhatItsChildCollidersTouch) {
    // The colliders' own objects carry nothing that listens; the bodies' objects do.
    auto childCollider = [&](GameObject& parent, const std::string& name) -> GameObject& {
        GameObject& c = m.CreateObject(name);
        c.setLayer(parent.layer());
        // False keeps the child's local pose, so the child sits at its parent's origin and not at
        // the world's.
        c.transform().SetParent(&parent.transform(), false);
        return c;
    };
    GameObject& walker = m.CreateObject("Walker");
    walker.transform().setPosition({0, 0, 0});
    walker.AddComponent<Rigidbody>().setKinematic(true);
    auto& walkerEars = walker.AddComponent<Contacts>();
    childCollider(walker, "WalkerShell").AddComponent<SphereCollider>().center = {0, 1, 0};
    GameObject& crate = m.CreateObject("Crate");
    crate.transform().setPosition({6, 2, -8});
    crate.AddComponent<Rigidbody>();
    auto& crateEars = crate.AddComponent<Contacts>();
    childCollider(crate, "CrateShell").AddComponent<BoxCollider>();
    // Five seconds take the walker 10 m along z. The crate has 1.5 m to fall, about 0.55 s, so it
    // rests on the floor for most of the run.
    for (int i = 0; i < 250; ++i) {
        walker.transform().Translate({0, 0, 0.04f});  // through the pad (z 3..5)
        m.Step(0.02);
    }
    EXPECT_EQ(walkerEars.enter, 1);
    EXPECT_EQ(walkerEars.exit, 1);
    EXPECT_EQ(crateEars.collisionEnter, 1);  // it fell on the floor
    EXPECT_GT(crateEars.collisionStay, 10);
}

TEST_F(Physics, DisablingAColliderInsideATriggerEndsItsPairWithAnExit) {
    GameObject& walker = Character("Walker", {0, 0, 4}, true);
    auto& pad = Named("Pad").AddComponent<Contacts>();
    // The pad disables the walker's collider while it is being told of the enter, so the pair must
    // end with an exit and without a single stay.
    pad.disableOtherOnEnter = true;
    Steps(3);
    EXPECT_EQ(pad.enter, 1);
    EXPECT_EQ(pad.exit, 1);
    EXPECT_EQ(pad.stay, 0);
    // Nothing has moved, but enabling the collider again begins a new pair, hence the second
    // enter.
    walker.GetComponent<CapsuleCollider>()->setEnabled(true);
    pad.disableOtherOnEnter = false;
    Steps(2);
    EXPECT_EQ(pad.enter, 2);
    // Destroying the object inside ends the pair silently.
    m.Destroy(walker);
    Steps(2);
    EXPECT_EQ(pad.exit, 1);
    // A collider left behind by the destroyed walker would make this count one too high.
    EXPECT_EQ(m.physics().colliderCount(), m.physics().StaticColliders().size() + 1);  // + pad
}

TEST_F(Physics, KinematicBodiesHoldTheirPlaceDynamicOnesFallAndLand) {
    GameObject& held = Character("Held", {4, 3, -8}, true);
    GameObject& loose = Character("Loose", {6, 3, -8}, false);
    auto& contacts = loose.AddComponent<Contacts>();
    // Falling 3 m takes about 0.8 s of these 2 s, which leaves some 60 steps at rest for the stay
    // count.
    Steps(100);
    // Gravity must not move a kinematic body, so its height is compared almost exactly, while the
    // landed body is allowed a small gap or sinking.
    EXPECT_FLOAT_EQ(held.transform().position().y, 3.0f);
    EXPECT_NEAR(loose.transform().position().y, 0.0f, 0.03f);
    EXPECT_NEAR(loose.GetComponent<Rigidbody>()->velocity().y, 0.0f, 0.05f);
    EXPECT_EQ(contacts.collisionEnter, 1);
    EXPECT_GT(contacts.collisionStay, 10);
    EXPECT_NEAR(contacts.lastNormal.y, 1.0f, 1e-3);  // the floor pushes up
    // A kinematic body moved by code carries its collider along for queries.
    held.transform().setPosition({4, 0, 8});
    // The new position was written to the transform; the step carries it over to the collider that
    // the ray below looks for.
    Steps(1);
    auto hit = m.physics().Raycast({4, 1, 6}, vec3::forward);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject(), &held);
}

TEST_F(Physics, RotationConstraintsKeepABodyUprightWhileItTurnsAboutY) {
    auto makeBox = [&](const char* name, float x, int constraints) -> GameObject& {
        GameObject& o = m.CreateObject(name);
        o.transform().setPosition({x, 5, -10});  // in the air: nothing else turns it
        o.AddComponent<BoxCollider>();
        auto& body = o.AddComponent<Rigidbody>();
        body.setConstraints(constraints);
        // Without angular drag the spin is not damped, so the angles below depend on the
        // constraints alone.
        body.setAngularDrag(0.0f);
        // The spin about x and z would tip the box. With those two axes frozen only the 2 rad/s
        // about y may remain.
        body.setAngularVelocity({3, 2, 3});
        return o;
    };
    GameObject& upright =
        makeBox("Upright", -4,
                RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ);
    GameObject& free = makeBox("Free", 4, RigidbodyConstraints::None);
    // In 0.3 s the turn about y comes to about 0.6 rad, or 34 degrees, well over the 10 asked for.
    // The boxes fall less than half a metre meanwhile and stay clear of the floor.
    Steps(15);
    Vec3 up = upright.transform().up();
    EXPECT_GT(up.y, 0.9999f);
    EXPECT_GT(math::Angle(upright.transform().forward(), vec3::forward), 10.0f);
    EXPECT_LT(free.transform().up().y, 0.99f);  // without constraints it does tip
}

TEST_F(Physics, TeleportPlacesExactlyAndZeroesVelocityOnlyWhenAsked) {
    GameObject& hero = Character("Hero", {0, 5, -10}, false);
    auto& body = *hero.GetComponent<Rigidbody>();
    // After 0.4 s of free fall the speed is about 3.9 m/s, enough to show below whether a teleport
    // kept it.
    Steps(20);
    ASSERT_LT(body.velocity().y, -1.0f);
    Vec3 spawn{3.25f, 4.0f, -9.5f};
    Quat facing = math::Euler(0, 45, 0);
    body.Teleport(spawn, facing, false);
    // Compared exactly and before any step: the transform and the body must both hold the new
    // place as soon as the call returns.
    EXPECT_EQ(hero.transform().position(), spawn);
    EXPECT_EQ(body.position(), spawn);
    EXPECT_LT(body.velocity().y, -1.0f);
    body.Teleport(spawn, facing, true);
    EXPECT_EQ(body.velocity(), vec3::zero);
    Steps(1);
    EXPECT_NEAR(hero.transform().position().x, spawn.x, 1e-5);
    // Gravity is added to the velocity first and the body then moves with it: 9.81 * 0.02 = 0.196
    // m/s, times 0.02 s is a drop of 0.0039 m. The tolerance is tight enough to notice a body that
    // had kept its old speed or had not moved.
    EXPECT_NEAR(hero.transform().position().y, spawn.y - 9.81f * 0.02f * 0.02f, 1e-3);
    EXPECT_NEAR(math::Angle(hero.transform().rotation(), facing), 0.0f, 0.01f);
}

TEST_F(Physics, ObjectScaleScalesColliders) {
    GameObject& crate = m.CreateObject("Crate");
    crate.transform().setPosition({-4, 3, -10});
    crate.transform().setLocalScale(Vec3(2.0f));
    crate.AddComponent<SphereCollider>().radius = 0.5f;
    // Gives the z where a ray along +z meets the sphere. A miss gives 0, which no check expects,
    // so it fails.
    auto faceAt = [&] {
        auto hit = m.physics().Raycast({-4, 3, -20}, vec3::forward);
        return hit ? hit->point.z : 0.0f;
    };
    // Radius 0.5 at scale 2 is 1 m, so the near face is at -10 - 1 = -11. Scale 4 makes it 2 m and
    // the face moves to -12.
    EXPECT_NEAR(faceAt(), -11.0f, 1e-3);
    crate.transform().setLocalScale(Vec3(4.0f));  // a character grows with its level
    Steps(1);
    EXPECT_NEAR(faceAt(), -12.0f, 1e-3);
}

TEST_F(Physics, ShapeFieldsSetByCodeTakeEffectAtTheNextStep) {
    // Each collider kind's own fields, and the centre, are read again once they change.
    struct Case {
        const char* what;
        std::function<void(GameObject&)> make, change;
        float before, after;  // z of the face a ray along +z meets
    } cases[] = {
        {"box size", [](GameObject& o) { o.AddComponent<BoxCollider>(); },
         [](GameObject& o) {
             // The size is the full extent, so 3 along z puts the face 1.5 m in front of the
             // centre.
             o.GetComponent<BoxCollider>()->size = {1, 1, 3};
         },
         -10.5f, -11.5f},
        {"sphere radius", [](GameObject& o) { o.AddComponent<SphereCollider>(); },
         [](GameObject& o) { o.GetComponent<SphereCollider>()->radius = 1.0f; }, -10.5f, -11.0f},
        {"capsule height",
         [](GameObject& o) {
             auto& k = o.AddComponent<CapsuleCollider>();
             // Direction 2 lays the capsule along z, so its height is what the ray meets: 1 m
             // gives a face at -10.5 and 3 m one at -11.5.
             k.direction = 2;
             k.height = 1.0f;
         },
         [](GameObject& o) { o.GetComponent<CapsuleCollider>()->height = 3.0f; }, -10.5f, -11.5f},
        {"capsule direction",
         [](GameObject& o) { o.AddComponent<CapsuleCollider>().height = 3.0f; },
         [](GameObject& o) { o.GetComponent<CapsuleCollider>()->direction = 2; }, -10.5f, -11.5f},
        {"centre", [](GameObject& o) { o.AddComponent<SphereCollider>(); },
         [](GameObject& o) {
             // The object stays where it is; only the shape moves 1 m towards the ray.
             o.GetComponent<SphereCollider>()->center = {0, 0, -1};
         },
         -10.5f, -11.5f},
    };
    float x = 6.0f;
    for (auto& c : cases) {
        GameObject& o = m.CreateObject(c.what);
        o.transform().setPosition({x, 3, -10});
        c.make(o);
        auto faceAt = [&] {
            auto hit = m.physics().Raycast({x, 3, -20}, vec3::forward);
            return hit ? hit->point.z : 0.0f;
        };
        EXPECT_NEAR(faceAt(), c.before, 5e-3) << c.what;  // boxes are rounded by a margin
        c.change(o);
        // The changed field is taken up by this step; without it the ray may still meet the old
        // shape.
        Steps(1);
        EXPECT_NEAR(faceAt(), c.after, 5e-3) << c.what;
        // Earlier objects stay in the scene, so each new one stands 2 m further along x, where its
        // ray meets no other.
        x += 2.0f;
    }
}

TEST_F(Physics, TheLayerMatrixLetsIgnoredLayersPassThrough) {
    Layers& layers = m.content().layers();
    int character = layers.NameToLayer("Character"), explosive = layers.NameToLayer("Explosive");
    // One call covers the pair: the plank is on the first layer and the box that should fall
    // through is on the second.
    layers.SetCollides(character, explosive, false);
    auto drop = [&](const char* name, float x, int layer) -> GameObject& {
        GameObject& o = m.CreateObject(name);
        o.setLayer(layer);
        o.transform().setPosition({x, 3, 10});
        o.AddComponent<BoxCollider>();
        o.AddComponent<Rigidbody>();
        return o;
    };
    GameObject& plank = m.CreateObject("Plank");
    plank.setLayer(character);
    plank.transform().setPosition({0, 1, 10});
    // The plank's top is at 1 + 0.1 = 1.1, so a 1 m box resting on it has its centre at 1.6, and
    // one that fell through to the floor has it at 0.5.
    plank.AddComponent<BoxCollider>().size = {6, 0.2f, 2};
    // Layer 0 still collides with the plank's layer, so this box shows that the plank is solid and
    // that only the ignored pair passes.
    GameObject& lands = drop("Lands", -1.5f, 0);
    GameObject& passes = drop("Passes", 1.5f, explosive);
    Steps(100);
    EXPECT_NEAR(lands.transform().position().y, 1.6f, 0.03f);
    EXPECT_NEAR(passes.transform().position().y, 0.5f, 0.03f);
}

TEST_F(Physics, NonFiniteInputIsRefusedAndNeverReachesTheSimulation) {
    const float nan = std::nanf("");
    GameObject& crate = m.CreateObject("Crate");
    crate.transform().setPosition({-4, 0.5f, -10});
    crate.AddComponent<BoxCollider>();
    GameObject& hero = Character("Hero", {4, 0, -10}, false);
    auto& body = *hero.GetComponent<Rigidbody>();
    // A bad value goes in by each route: the pose of an object without a body, then a body's
    // teleport, velocity and force.
    crate.transform().setPosition({nan, 0, 0});
    body.Teleport({nan, 1, 1}, kIdentity, true);
    body.setVelocity({0, nan, 0});
    body.AddForce({nan, 0, 0}, ForceMode::Impulse);
    Steps(10);
    // Ten steps run with the bad pose in place, yet it is reported once and not at every step.
    EXPECT_EQ(m.log().Count("non-finite pose"), 1u);
    auto hit = m.physics().Raycast({-4, 0.5f, -20}, vec3::forward);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->gameObject(), &crate);  // where it last was
    // Had any of the three calls on the body got through, the position would no longer be near 4.
    EXPECT_NEAR(hero.transform().position().x, 4.0f, 1e-4);
    EXPECT_FALSE(m.physics().Raycast({nan, 0, 0}, vec3::forward));
    EXPECT_TRUE(m.physics().OverlapSphere({0, nan, 0}, 1.0f).empty());
    // A distance that is not a number is refused like a bad origin, not taken as unlimited.
    EXPECT_FALSE(m.physics().SphereCast({0, 1, 0}, 0.5f, vec3::forward, nan));
}

// Has a mask as its one described field, so that a template's JSON can fill it in.
struct Sight : Component {
    LayerMask blockers;
    static void Describe(Fields<Sight>& f) { f.add("blockers", &Sight::blockers); }
};

TEST_F(Physics, LayerMasksReadFromNamesOrBits) {
    m.content().registry().Register<Sight>("Sight");
    auto build = [&](nlohmann::json mask) {
        // The same template name is used for every mask, so each call must replace the template
        // before it. The components form an array of one object, which is where the 0 in the error
        // path below comes from.
        m.content().AddTemplate("Eye", {{"components", {{{"type", "Sight"}, {"blockers", mask}}}}});
        GameObject* o = m.Instantiate("Eye");
        // 0xDEAD stands for a template that could not be instantiated; it differs from the masks
        // that are expected to load.
        return o ? o->GetComponent<Sight>()->blockers.value : 0xDEADu;
    };
    EXPECT_EQ(build({"Ground", "Character"}), (1u << 10) | (1u << 8));
    // A number is taken as the bits themselves, so 6 means layers 1 and 2, while names are looked
    // up and set one bit each.
    EXPECT_EQ(build(6), 6u);
    EXPECT_EQ(build({"Grund"}), 0xDEADu);
    EXPECT_TRUE(m.log().Contains("/components/0/blockers: unknown layer \"Grund\""));
    // A negative number is refused and not wrapped round to a mask with every layer set.
    EXPECT_EQ(build(-1), 0xDEADu);
}

TEST_F(Physics, ARunIsAPureFunctionOfItsSteps) {
    auto run = [](Machine& machine) {
        test::Quiet(machine);
        machine.scenes().LoadScene("Arena");
        machine.Step(0.0);
        std::vector<GameObject*> boxes;
        // Each box starts higher, further along x and turned more than the last, so they land at
        // different times and tumble.
        for (int i = 0; i < 6; ++i) {
            GameObject& o = machine.CreateObject("Box");
            o.transform().SetPositionAndRotation({0.3f * i, 2.0f + 1.1f * i, 10},
                                                 math::Euler(10.0f * i, 20.0f * i, 5.0f));
            o.AddComponent<BoxCollider>();
            o.AddComponent<Rigidbody>().setVelocity({0.5f, 0, -0.2f * i});
            boxes.push_back(&o);
        }
        for (int i = 0; i < 120; ++i) machine.Step(0.02);
        std::vector<float> out;
        for (auto* b : boxes) {
            Vec3 p = b->transform().position();
            Quat q = b->transform().rotation();
            // The rotation is compared as well, so two runs that differ only in how a box came to
            // lie are told apart.
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return out;
    };
    // Both machines have the same configuration and exist side by side, while one runs to its end
    // before the other starts. State shared between them could therefore show up as a difference.
    Machine a(test::FixtureConfig(3)), b(test::FixtureConfig(3));
    // The floats are compared without a tolerance: after 120 steps even the smallest difference in
    // a pose fails.
    EXPECT_EQ(run(a), run(b));
}

}  // namespace
}  // namespace quillet
