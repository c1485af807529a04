/*
 * Checks how a machine's renderers are turned into the solids and ribbons of a frame. Each test
 * builds objects, steps the machine, collects once into a fresh frame and looks at the world-space
 * result. Solids are mostly found again by their colour, so the objects a test looks up that way
 * need colours of their own. The material test also covers the parsing of the rule table that the
 * collector is given.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include "engine/GameObject.h"
#include "engine/Machine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TrailRenderer.h"

#include "render/SceneCollector.h"

namespace quillet::render {
namespace {

// Makes an object with a mesh renderer and returns the renderer, through which the tests reach the
// object again to add colliders, parents or state.
MeshRenderer& Renderer(Machine& m, const char* name, const char* mesh, Vec3 at) {
    GameObject& o = m.CreateObject(name);
    o.transform().setPosition(at);
    auto& r = o.AddComponent<MeshRenderer>();
    r.mesh = mesh;
    return r;
}

// Compares colours exactly and returns the first match, or null. The pointer leads into the
// frame's own list, so it holds as long as that list is left alone.
const Solid* Find(const SceneFrame& f, const Color& c) {
    for (const Solid& s : f.solids)
        if (s.color == c) return &s;
    return nullptr;
}

// Takes a point of the unit mesh to the world. The w of 1 lets the matrix's translation count.
Vec3 Corner(const Solid& s, Vec3 local) {
    return Vec3(s.model * Vec4(local, 1.0f));
}

TEST(SceneCollector, PrimitivesTakeTheirCollidersShapeAndHiddenOnesStayOut) {
    Machine m;
    MeshRenderer& crate = Renderer(m, "Crate", "box", {10, 0, 0});
    auto& box = crate.gameObject().AddComponent<BoxCollider>();
    // With the object at x 10, this centre and size span x 8 to 12, y 0 to 1 and z -1 to 1, which
    // are the two corners checked below.
    box.center = {0, 0.5f, 0};
    box.size = {4, 1, 2};
    crate.color = {1, 0, 0, 1};
    crate.SetColor("_EmissionColor", {0.2f, 0.1f, 0, 1});

    MeshRenderer& ball = Renderer(m, "Ball", "sphere", {0, 0, 0});
    ball.gameObject().AddComponent<SphereCollider>().radius = 2;
    ball.color = {0, 1, 0, 0.5f};

    MeshRenderer& pill = Renderer(m, "Pill", "capsule", {0, 0, 0});
    auto& capsule = pill.gameObject().AddComponent<CapsuleCollider>();
    capsule.radius = 0.25f;
    capsule.height = 3;
    // Axis 2 is z, so the collector has to turn the mesh, which stands along y, as well as scale
    // it.
    capsule.direction = 2;
    pill.color = {0, 0, 1, 1};

    MeshRenderer& plain = Renderer(m, "Plain", "cylinder", {0, 5, 0});
    plain.color = {1, 1, 0, 1};

    Renderer(m, "Off", "box", {}).setEnabled(false);
    Renderer(m, "Away", "box", {}).gameObject().SetActive(false);
    // Enabled and active like the visible ones. It stays out because it is handed to Collect in
    // the list of renderers to skip.
    MeshRenderer& drawnElsewhere = Renderer(m, "Figure", "capsule", {});
    m.Step(1.0 / 30);

    SceneCollector collector;
    SceneFrame frame;
    collector.Collect(m, {&drawnElsewhere}, MaterialTable{}, 0.0, frame);
    // Seven renderers were made; the disabled one, the inactive one and the skipped one are
    // missing.
    ASSERT_EQ(frame.solids.size(), 4u);

    const Solid* c = Find(frame, crate.color);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(glm::distance(Corner(*c, {-0.5f, -0.5f, -0.5f}), Vec3(8, 0, -1)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(Corner(*c, {0.5f, 0.5f, 0.5f}), Vec3(12, 1, 1)), 0.0f, 1e-5f);
    EXPECT_EQ(c->emission, (Color{0.2f, 0.1f, 0, 1}));
    EXPECT_TRUE(c->castsShadow);

    const Solid* b = Find(frame, ball.color);
    ASSERT_NE(b, nullptr);
    // The unit sphere has a radius of 0.5, so its edge must land at the collider's radius of 2.
    EXPECT_NEAR(Corner(*b, {0.5f, 0, 0}).x, 2.0f, 1e-5f);
    EXPECT_TRUE(b->transparent());
    EXPECT_FALSE(b->castsShadow);

    // The unit capsule is 2 long on y; this one is 3 long on z.
    const Solid* p = Find(frame, pill.color);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(glm::distance(Corner(*p, {0, 1, 0}), Vec3(0, 0, 1.5f)) *
                    glm::distance(Corner(*p, {0, -1, 0}), Vec3(0, 0, -1.5f)),
                0.0f, 1e-5f);
    // Sideways the unit capsule's radius of 0.5 shrinks to the collider's 0.25, independently of
    // the stretch along its length.
    EXPECT_NEAR(glm::length(Corner(*p, {0.5f, 0, 0})), 0.25f, 1e-5f);

    const Solid* y = Find(frame, plain.color);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->primitive, PrimitiveKind::Cylinder);
    // Without a collider the mesh keeps its own size: the rim at local height 1 lands at 5 + 1 =
    // 6.
    EXPECT_NEAR(glm::distance(Corner(*y, {0.5f, 1, 0}), Vec3(0.5f, 6, 0)), 0.0f, 1e-5f);
}

TEST(SceneCollector, MapObjectsTakeTheLookTheirRulesGive) {
    MaterialTable table;
    std::string error;
    ASSERT_TRUE(table.Parse(nlohmann::json::parse(R"({
        "materials": {"floor": {"kind": "floor", "params": [2, 0.03, 0.1]},
                      "wall": {"kind": "block", "params": [0.1], "color": "#808080"}},
        "rules": [{"under": "Arena", "name": "Ground", "material": "floor"},
                  {"under": "Arena", "material": "wall"}]})"),
                            &error))
        << error;
    Machine m;
    GameObject& arena = m.CreateObject("Arena");
    // This one fits both rules, as it is also under the arena, and must come out with the material
    // of the first.
    MeshRenderer& ground = Renderer(m, "Ground North", "box", {});
    MeshRenderer& wall = Renderer(m, "Wall East", "box", {});
    MeshRenderer& loose = Renderer(m, "Ground Loose", "box", {});  // not in the arena
    ground.gameObject().transform().SetParent(&arena.transform());
    wall.gameObject().transform().SetParent(&arena.transform());
    ground.color = {0, 1, 0, 1};
    wall.color = {1, 0, 0, 0.5f};
    loose.color = {0, 0, 1, 1};
    m.Step(1.0 / 30);
    SceneCollector collector;
    SceneFrame frame;
    collector.Collect(m, {}, table, 0.0, frame);
    ASSERT_EQ(frame.solids.size(), 3u);
    const Solid* g = Find(frame, ground.color);
    ASSERT_NE(g, nullptr);
    // The kind goes into x and the material's params follow in y, z and w.
    EXPECT_EQ(g->material, Vec4(static_cast<float>(MaterialKind::Floor), 2, 0.03f, 0.1f));
    // The wall takes the material's colour but keeps its own alpha.
    const Solid* w = nullptr;
    // Looked up by kind, because the material's colour has replaced the red that Find would search
    // for.
    for (const Solid& s : frame.solids)
        if (s.material.x == static_cast<float>(MaterialKind::Block)) w = &s;
    ASSERT_NE(w, nullptr);
    // #808080 is 128 of 255 in each channel.
    EXPECT_NEAR(w->color.r, 128 / 255.0f, 1e-5f);
    EXPECT_FLOAT_EQ(w->color.a, 0.5f);
    // No rule reaches an object outside the arena, so its material stays all zero.
    EXPECT_EQ(Find(frame, loose.color)->material, Vec4(0.0f));

    // Broken tables are refused with a reason and leave nothing behind.
    for (const char* bad : {R"({"materials": {"x": {"kind": "marble"}}})",
                            R"({"materials": {"x": {"params": [1, 2, 3, 4]}}})",
                            R"({"materials": {"x": {"color": "grey"}}})",
                            R"({"rules": [{"material": "nowhere"}]})", R"([1])"}) {
        // A new table for each text, so that nothing parsed earlier can hide what a failed parse
        // leaves behind.
        MaterialTable t;
        error.clear();
        EXPECT_FALSE(t.Parse(nlohmann::json::parse(bad), &error)) << bad;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(t.Find("x"), nullptr);
    }
}

TEST(SceneCollector, LinesAndTrailsBecomeRibbons) {
    Machine m;
    GameObject& bolt = m.CreateObject("Bolt");
    bolt.transform().setPosition({0, 0, 5});
    auto& line = bolt.AddComponent<LineRenderer>();
    // The points are relative to the object, so its z of 5 has to show up in the ribbon.
    line.useWorldSpace = false;
    line.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    line.startWidth = 0.4f;
    line.endWidth = 0.0f;
    line.startColor = {1, 0, 0, 1};
    line.endColor = {0, 0, 1, 1};

    GameObject& shot = m.CreateObject("Shot");
    auto& trail = shot.AddComponent<TrailRenderer>();
    trail.time = 1.0f;
    trail.startWidth = 0.2f;
    trail.endWidth = 0.0f;
    // Ten steps of 0.05 s make half a second, less than the trail's time of 1 s, so the early
    // points are still alive when the frame is collected.
    for (int i = 0; i < 10; ++i) {
        shot.transform().setPosition({static_cast<float>(i), 0, 0});
        m.Step(0.05);
    }
    // Moved with no step after it: the trail has recorded nothing here yet, so its first ribbon
    // point has to come from the object's present position.
    shot.transform().setPosition({10, 0, 0});

    SceneCollector collector;
    SceneFrame frame;
    collector.Collect(m, {}, MaterialTable{}, 0.0, frame);
    ASSERT_EQ(frame.ribbons.size(), 2u);

    // The order is relied on here: the line's ribbon comes first, the trail's second.
    const Ribbon& l = frame.ribbons[0];
    ASSERT_EQ(l.points.size(), 3u);
    EXPECT_NEAR(glm::distance(l.points[2], Vec3(2, 0, 5)), 0.0f, 1e-5f);
    // The middle point lies halfway along, so the width is halfway from 0.4 to 0 and the colour
    // halfway from red to blue.
    EXPECT_FLOAT_EQ(l.widths[1], 0.2f);
    EXPECT_FLOAT_EQ(l.colors[1].r, 0.5f);
    EXPECT_FLOAT_EQ(l.colors[1].b, 0.5f);

    // The trail runs from the object back to its oldest point, thinning and fading.
    const Ribbon& t = frame.ribbons[1];
    ASSERT_GE(t.points.size(), 3u);
    EXPECT_NEAR(glm::distance(t.points.front(), Vec3(10, 0, 0)), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(t.widths.front(), 0.2f);
    for (size_t i = 1; i < t.points.size(); ++i) {
        // The object moved steadily towards +x, so going back in time means a strictly falling x.
        EXPECT_LT(t.points[i].x, t.points[i - 1].x);
        EXPECT_LE(t.widths[i], t.widths[i - 1]);
        EXPECT_LE(t.colors[i].a, t.colors[i - 1].a);
    }
    EXPECT_LT(t.colors.back().a, 0.9f);
}

}  // namespace
}  // namespace quillet::render
