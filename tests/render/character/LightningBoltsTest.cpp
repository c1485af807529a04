/*
 * Checks that a lightning projectile is drawn as a jagged, changing ribbon between its head and
 * its own object. One LightningBolts collects the same unmoved bolt into two draw lists, one
 * flicker period apart, and their ribbons are compared point by point. A third collection follows
 * once the line renderer is switched off.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/EngineComponents.h"
#include "engine/Machine.h"
#include "engine/render/LineRenderer.h"
#include "game/character/CharacterComponents.h"
#include "game/combat/ProjectileLightning.h"
#include "render/character/LightningBolts.h"

namespace quillet::render {
namespace {

TEST(LightningBoltsTest, BoltRunsJaggedFromItsHeadToTheVictimAndFlickers) {
    Machine m;
    RegisterEngineComponents(m.content().registry());
    RegisterCharacterComponents(m.content().registry());
    GameObject* o = m.Instantiate("Projectiles/Lightning", {6, 1, 0});
    ASSERT_NE(o, nullptr);
    auto* bolt = o->GetComponent<ProjectileLightning>();
    ASSERT_NE(bolt, nullptr);
    ASSERT_TRUE(bolt->head);
    // The object itself stays at x = 6, so an unbent bolt would lie on y = 1, z = 0 and its
    // sideways offset can be read straight from y and z.
    bolt->head->transform().setPosition({0, 1, 0});

    LightningBolts bolts;
    DrawList a, b;
    bolts.Collect(m, 10.0, a);
    bolts.Collect(m, 10.0 + 1.0 / LightningBolts::kFlickerRate, b);
    ASSERT_FALSE(a.ribbons.empty());
    EXPECT_TRUE(a.handled.count(o->GetComponent<LineRenderer>()));
    const Ribbon& r = a.ribbons.front();
    ASSERT_GE(r.points.size(), 4u);
    ASSERT_EQ(r.widths.size(), r.points.size());
    ASSERT_EQ(r.colors.size(), r.points.size());
    EXPECT_LT(math::Distance(r.points.front(), {0, 1, 0}), 1e-3f);
    EXPECT_LT(math::Distance(r.points.back(), {6, 1, 0}), 1e-3f);
    float off = 0.0f, moved = 0.0f;
    for (size_t i = 0; i < r.points.size(); ++i) {
        const Vec3& p = r.points[i];
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_GT(r.widths[i], 0.0f);
        // Sums the offsets on both axes, so a point shifted by kJag in y and again in z reaches 2
        // * kJag, the upper limit checked below.
        off = std::max(off, std::abs(p.z) + std::abs(p.y - 1.0f));
        moved = std::max(moved, math::Distance(p, b.ribbons.front().points[i]));
    }
    EXPECT_GT(off, 0.03f);
    EXPECT_LE(off, 2.0f * LightningBolts::kJag);
    EXPECT_GT(moved, 0.01f);

    // A bolt whose line is hidden (a dead shooter's renderers) draws nothing.
    o->GetComponent<LineRenderer>()->setEnabled(false);
    DrawList hidden;
    bolts.Collect(m, 11.0, hidden);
    EXPECT_TRUE(hidden.ribbons.empty());
}

}  // namespace
}  // namespace quillet::render
