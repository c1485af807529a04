/*
 * Builds objects from the fixture content's templates and scenes and checks the result, including
 * what is reported when the content is bad. Probe is registered under a type name so that
 * templates can ask for it, and its described fields are what they can set. The tests instantiate
 * a template by name, then read the fields back through GetComponent and child lookups. Failures
 * come back as null together with a text in lastError.
 */
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

namespace quillet {
namespace {

// A component with one field of each kind the templates set. The initial values matter: a field
// the template leaves out must still hold them after the build.
struct Probe : Component {
    int count = 1;
    float speed = 0;
    std::string label = "none";
    Vec3 offset{0};
    Ref<GameObject> target;
    bool awakeSawTarget = false;

    static void Describe(Fields<Probe>& f) {
        f.add("count", &Probe::count)
            .add("speed", &Probe::speed)
            .add("label", &Probe::label)
            .add("offset", &Probe::offset)
            .add("target", &Probe::target);
    }
    // Records whether the reference was already set at wake time, which a check made after
    // Instantiate could not tell.
    void Awake() override { awakeSawTarget = static_cast<bool>(target); }
};

struct Content : testing::Test {
    Machine m{test::FixtureConfig()};
    void SetUp() override {
        test::Quiet(m);
        // Registration must come before a template naming Probe is instantiated, since an unknown
        // type makes the build fail.
        m.content().registry().Register<Probe>("Probe");
    }
};

TEST_F(Content, TemplateBuildsObjectsWithFieldsDefaultsAndReferences) {
    GameObject* crate = m.Instantiate("Crate", {5, 0, 0});
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->layer(), 9);
    EXPECT_EQ(crate->tag(), "Prop");
    auto* probe = crate->GetComponent<Probe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->count, 3);
    EXPECT_FLOAT_EQ(probe->speed, 1.5f);
    EXPECT_EQ(probe->offset, Vec3(0, 1, 0));
    Transform* lid = crate->transform().Find("Lid");
    ASSERT_NE(lid, nullptr);
    // The lid's world x equals the 5 passed to Instantiate, so the children move with the placed
    // root.
    EXPECT_NEAR(lid->position().x, 5.0f, 1e-5f);
    auto* lidProbe = lid->gameObject().GetComponent<Probe>();
    EXPECT_EQ(lidProbe->count, 1);             // unspecified fields keep their defaults
    EXPECT_EQ(lidProbe->target.get(), crate);  // "" names the template's root
    EXPECT_TRUE(lidProbe->awakeSawTarget);     // references resolve before anything wakes
    EXPECT_FALSE(crate->transform().Find("Hidden")->gameObject().activeSelf());
}

// Overrides reach the nested template's root and a child inside it, and a field of the outer
// object can refer to an object inside the nested one.
TEST_F(Content, NestedTemplatesTakeOverrides) {
    GameObject* stack = m.Instantiate("Stack");
    ASSERT_NE(stack, nullptr);
    Transform* top = stack->transform().Find("Top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->gameObject().GetComponent<Probe>()->count, 7);
    EXPECT_EQ(top->Find("Lid")->gameObject().GetComponent<Probe>()->label, "top lid");
    EXPECT_EQ(stack->GetComponent<Probe>()->target.get(), &top->Find("Lid")->gameObject());
}

TEST_F(Content, BadContentNamesTheFileAndFieldAndBuildsNothing) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"BadField", "templates/BadField.json: /components/0/count: expected an integer"},
        {"Broken", "templates/Broken.json"},
        {"Missing", "templates/Missing.json: no such content file"},
        {"Loop", "nest too deep"},
    };
    for (const auto& c : cases) {
        // Comparing the count before and after shows that a failed build leaves no half-made
        // objects in the scene.
        size_t before = m.scenes().objectCount();
        EXPECT_EQ(m.Instantiate(c.name), nullptr) << c.name;
        EXPECT_NE(m.content().lastError().find(c.expected), std::string::npos)
            << c.name << ": " << m.content().lastError();
        // The expected text is searched for as a part of the message, so "Broken" need not spell
        // out the JSON parser's own wording.
        EXPECT_EQ(m.scenes().objectCount(), before) << c.name;
    }
    // This template is added from code, so the unknown type is met without a fixture file.
    m.content().AddTemplate("Unknown", {{"components", {{{"type", "NoSuchThing"}}}}});
    EXPECT_EQ(m.Instantiate("Unknown"), nullptr);
    EXPECT_NE(m.content().lastError().find("unknown component type \"NoSuchThing\""),
              std::string::npos);
}

TEST_F(Content, ScenesLoadFromContentFiles) {
    m.scenes().LoadScene("Yard");
    // A step runs before the lookups, so they see the scene as it stands after a frame.
    m.Step(0.02);
    GameObject* a = m.scenes().Find("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->scene()->name(), "Yard");
    EXPECT_NE(m.scenes().Find("Light"), nullptr);
    EXPECT_FALSE(m.content().Picture("Thumbs/thumb_007_01").has_value());
    EXPECT_EQ(m.log().Count("no picture"), 1u);
    // A second request for the same missing picture must leave the count at one.
    m.content().Picture("Thumbs/thumb_007_01");
    EXPECT_EQ(m.log().Count("no picture"), 1u);  // once per name
    // A name that climbs out of the content folder with ".." finds nothing.
    EXPECT_FALSE(m.content().FindFile("../CMakeLists.txt").has_value());
}

}  // namespace
}  // namespace quillet
