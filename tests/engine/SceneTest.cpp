/*
 * Checks scene loading, object lookup, weak references and transform parenting on a live Machine.
 * The fixture registers three scene builders, each creating one named object with a Marker, so a
 * test can tell by name which scenes are loaded. Scene loads are requested first and applied by
 * the next Step, and the tests on destruction likewise step before looking at the outcome. Ref
 * handles are used wherever a test has to ask about an object that may be gone.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace quillet {
namespace {

struct Marker : Component {
    int value = 0;
};
struct Manager : Component {};

struct Scenes : testing::Test {
    Machine m{test::FixtureConfig()};
    void SetUp() override {
        test::Quiet(m);
        // Returns a builder that makes one object of the given name in the scene being loaded. The
        // inner lambda copies only the pointer, so the name must outlive the registration; the
        // string literals passed below do.
        auto builder = [](const char* objectName) {
            return [objectName](Machine& machine, Scene& scene) {
                machine.scenes().CreateObject(objectName, &scene).AddComponent<Marker>();
                return true;
            };
        };
        m.scenes().RegisterSceneBuilder("Outgame", builder("lobby"));
        m.scenes().RegisterSceneBuilder("Ingame", builder("match"));
        m.scenes().RegisterSceneBuilder("Map", builder("arena"));
    }
};

TEST_F(Scenes, LoadsApplyOnTheNextFrameAndReplaceOrAdd) {
    m.scenes().LoadScene("Outgame");
    EXPECT_EQ(m.scenes().Find("lobby"), nullptr);
    m.Step(0.02);
    ASSERT_NE(m.scenes().Find("lobby"), nullptr);
    EXPECT_EQ(m.scenes().activeSceneName(), "Outgame");

    GameObject& managers = m.CreateObject("Managers");
    managers.AddComponent<Manager>();
    // Exempts the object from the replacing loads below. Without this, loading "Ingame" would be
    // free to remove it together with the lobby.
    m.scenes().DontDestroyOnLoad(managers);
    Ref<GameObject> lobby(m.scenes().Find("lobby"));

    m.scenes().LoadScene("Ingame");
    m.Step(0.02);
    // Additive loading keeps "match" and adds "arena", and the active scene stays "Ingame". The
    // earlier load in the default mode replaced the lobby scene.
    m.scenes().LoadScene("Map", LoadSceneMode::Additive);
    m.Step(0.02);
    EXPECT_FALSE(lobby);
    EXPECT_NE(m.scenes().Find("Managers"), nullptr);
    EXPECT_NE(m.scenes().Find("match"), nullptr);
    EXPECT_NE(m.scenes().Find("arena"), nullptr);
    EXPECT_EQ(m.scenes().activeSceneName(), "Ingame");
    EXPECT_EQ(m.scenes().loadCount("Ingame"), 1);
    // Scene order is creation order across the loaded scenes.
    auto markers = m.scenes().FindObjectsOfType<Marker>();
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0]->gameObject().name(), "match");
    EXPECT_EQ(markers[1]->gameObject().name(), "arena");

    m.scenes().LoadScene("Outgame");
    m.Step(0.02);
    EXPECT_EQ(m.scenes().Find("arena"), nullptr);
    // The replacing load removed the arena, while the manager has now outlived two such loads.
    EXPECT_NE(m.Instance<Manager>(), nullptr);
}

TEST_F(Scenes, FindSeesActiveObjectsAndInstanceIsCachedUntilDestroyed) {
    GameObject& a = m.CreateObject("thing");
    // Find skips objects that are switched off, so the same name gives null here and the object
    // once it is active again.
    a.SetActive(false);
    EXPECT_EQ(m.scenes().Find("thing"), nullptr);
    a.SetActive(true);
    EXPECT_EQ(m.scenes().Find("thing"), &a);

    auto& first = a.AddComponent<Manager>();
    EXPECT_EQ(m.Instance<Manager>(), &first);
    GameObject& b = m.CreateObject("other");
    b.AddComponent<Manager>();
    EXPECT_EQ(m.Instance<Manager>(), &first);  // cached
    m.Destroy(a);
    // A zero-length frame is enough to carry out the destruction. Instance must then drop its
    // cached component and search again, which finds the one on the other object.
    m.Step(0);
    ASSERT_NE(m.Instance<Manager>(), nullptr);
    EXPECT_EQ(&m.Instance<Manager>()->gameObject(), &b);
}

TEST_F(Scenes, WeakReferencesReadAsNoneAfterDestruction) {
    GameObject& o = m.CreateObject("o");
    auto& marker = o.AddComponent<Marker>();
    Ref<GameObject> obj(o);
    Ref<Marker> comp(marker);
    // Made from another Ref, not from the component itself, and must turn empty along with it.
    Ref<Component> base(comp);
    // Destroying a component leaves its object alive: the object's Ref still holds, while both
    // component Refs read as none.
    m.Destroy(marker);
    m.Step(0);
    EXPECT_TRUE(obj);
    EXPECT_FALSE(comp);
    EXPECT_FALSE(base);
    EXPECT_EQ(o.GetComponent<Marker>(), nullptr);
    m.Destroy(o);
    m.Step(0);
    EXPECT_FALSE(obj);
    EXPECT_EQ(obj.get(), nullptr);
}

TEST_F(Scenes, TransformParentingKeepsWorldOrLocalPose) {
    GameObject& p = m.CreateObject("p");
    GameObject& c = m.CreateObject("c");
    p.transform().setPosition({10, 0, 0});
    p.transform().setRotation(math::Euler(0, 90, 0));
    c.transform().setPosition({10, 0, 5});
    // With true the world position (10, 0, 5) is kept. The offset from the parent is 5 along world
    // +Z, and the parent's +X points to world -Z after the 90 degree turn, so the local x becomes
    // -5.
    c.transform().SetParent(&p.transform(), true);
    EXPECT_NEAR(c.transform().position().z, 5.0f, 1e-4f);
    EXPECT_NEAR(c.transform().localPosition().x, -5.0f, 1e-4f);  // parent's +X is world -Z
    // With false the local pose is kept instead, so the local x of -5 becomes the world x once
    // there is no parent.
    c.transform().SetParent(nullptr, false);
    EXPECT_NEAR(c.transform().position().x, -5.0f, 1e-4f);
    c.transform().SetParent(&p.transform(), false);
    EXPECT_EQ(p.transform().Find("c"), &c.transform());
    p.transform().SetParent(&c.transform());  // a cycle is refused
    EXPECT_EQ(p.transform().parent(), nullptr);
    // Turning 90 degrees about Y takes the forward axis from +Z to +X, hence a dot product of 1
    // with right.
    EXPECT_NEAR(glm::dot(p.transform().forward(), vec3::right), 1.0f, 1e-4f);
}

}  // namespace
}  // namespace quillet
