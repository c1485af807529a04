/*
 * Feeds the builders for turrets, springboards and mines with hand-made matrices and inspects the
 * draw lists they fill, with no window or renderer. Tuning is read from the game's JSON in the
 * parsing test and left at its defaults elsewhere. Parts are recognised by traits such as being
 * emissive, their primitive or their colour, so changing how a part is built can break a test even
 * if it still looks right.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "render/MapProps.h"

namespace quillet::render {
namespace {

TEST(MapProps, TheGamesTuningReadsAndMalformedTuningIsRefused) {
    std::ifstream in(std::string(QUILLET_CONTENT_DIR) + "/render/props.json");
    MapProps::Tuning k;
    std::string error;
    ASSERT_TRUE(MapProps::Parse(nlohmann::json::parse(in), k, &error)) << error;
    EXPECT_FALSE(k.turrets.empty() || k.springboards.empty() || k.mines.empty());
    for (const char* bad :
         {R"([])", R"({"turrets": "Turret"})", R"({"mines": [""]})", R"({"turretFree": "#12345"})",
          R"({"mineLight": [1, 0, 0]})", R"({"mineBlink": 0})", R"({"mineBlink": "1"})",
          R"({"springPress": -0.1})", R"({"springLift": 2})"}) {
        // Cleared each round so that a message left by the previous case cannot pass for this
        // one's.
        error.clear();
        EXPECT_FALSE(MapProps::Parse(nlohmann::json::parse(bad), k, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

/// The emissive solids' colours and mean position of a look.
struct Glow {
    Vec3 centre{0.0f};
    std::vector<Color> colours;
};
Glow GlowOf(const DrawList& out) {
    Glow g;
    // Planes are skipped so that a flat glowing mark cannot pull the mean position away from the
    // solid lights.
    for (const DrawItem& d : out.items)
        if (d.emissive && d.primitive != PrimitiveKind::Plane) {
            g.centre += Vec3(d.model[3]);
            g.colours.push_back(d.color);
        }
    // With no glowing solids the centre stays at the origin, so check that colours is not empty
    // before relying on it.
    if (!g.colours.empty()) g.centre /= static_cast<float>(g.colours.size());
    return g;
}

TEST(MapProps, ATurretsHeadTurnsWithItsGunAndItsLightSaysWhetherItIsHeld) {
    MapProps::Tuning k;
    Mat4 root = glm::translate(Mat4(1.0f), Vec3(5, 0, 5));
    Mat4 gun = glm::translate(root, Vec3(0, 1.5f, 0));
    auto look = [&](const Mat4& g, bool held) {
        DrawList out;
        MapProps::Turret(k, root, g, {1, 1, 1, 0.25f}, held, 0.3f, out);
        return out;
    };
    // The sensor sits in front of the gun's head: turning the gun half round moves it behind.
    Glow ahead = GlowOf(look(gun, true));
    // The turret stands at z = 5, so half a turn about the vertical takes a light from 5 + d to 5
    // - d.
    Glow behind = GlowOf(look(glm::rotate(gun, 3.14159265f, vec3::up), true));
    ASSERT_FALSE(ahead.colours.empty());
    EXPECT_GT(ahead.centre.z, 5.0f);
    EXPECT_LT(behind.centre.z, 5.0f);
    EXPECT_GT(ahead.centre.y, 1.4f);
    for (const Color& c : ahead.colours) EXPECT_GT(c.g, c.r) << "held: green";
    for (const Color& c : GlowOf(look(gun, false)).colours) EXPECT_GT(c.r, c.b) << "free: amber";
    // The ring of its platform shows, brighter once held.
    auto ringAlpha = [](const DrawList& out) {
        // Returns the first ring's alpha, or 0 when there is none, so the check for more than 0
        // below also proves that the ring exists.
        for (const DrawItem& d : out.items)
            if (d.material.x == static_cast<float>(MaterialKind::Ring)) return d.color.a;
        return 0.0f;
    };
    EXPECT_GT(ringAlpha(look(gun, true)), ringAlpha(look(gun, false)));
    EXPECT_GT(ringAlpha(look(gun, false)), 0.0f);
    EXPECT_LT(ringAlpha(look(gun, true)), 1.0f) << "an opaque ring draws as a square";
}

TEST(MapProps, ASpringboardsArrowsPointWhereItThrowsAndAMineBlinks) {
    MapProps::Tuning k;
    for (Vec3 throwing : {Vec3(0, 12, 6), Vec3(6, 12, 0), Vec3(-6, 12, -6)}) {
        DrawList out;
        MapProps::Springboard(k, Mat4(1.0f), {0.1f, 0.6f, 0.9f, 1.0f}, throwing, 0.0f, -1.0f, out);
        // Each arrow is two strokes closing towards the throw: the strokes' far ends meet.
        std::vector<Vec3> tips, middles;
        for (const DrawItem& d : out.items)
            if (d.emissive && d.primitive == PrimitiveKind::Box) {
                // The far end of a unit box lies at local z = 0.5; the model matrix carries it
                // into the world.
                tips.push_back(Vec3(d.model * Vec4(0, 0, 0.5f, 1)));
                middles.push_back(Vec3(d.model[3]));
            }
        // Six strokes make three arrows. The loop below takes them in consecutive pairs, so the
        // order in which they are emitted matters.
        ASSERT_EQ(tips.size(), 6u);
        Vec3 flat = math::Normalized(Vec3(throwing.x, 0, throwing.z));
        for (size_t i = 0; i + 1 < tips.size(); i += 2) {
            EXPECT_LT(math::Distance(tips[i], tips[i + 1]), 0.12f) << "arrow " << i / 2;
            // Runs from the midpoint of the two strokes' centres to the midpoint of their tips,
            // which is the way the arrow points. The throw's upward part is dropped from the
            // comparison, and an arrow facing backwards would give a negative dot product.
            Vec3 point = 0.5f * (tips[i] + tips[i + 1]) - 0.5f * (middles[i] + middles[i + 1]);
            EXPECT_GT(glm::dot(point, flat), 0.1f) << "arrow " << i / 2 << " points back";
        }
    }
    // Over one blink period the mine's light is on for a short while: a flash and a light then.
    int on = 0, off = 0;
    // Twenty samples at 0, 0.05 up to 0.95 of the period, whatever its length. More off than on
    // means the light shows in at most 9 of them.
    for (int i = 0; i < 20; ++i) {
        DrawList out;
        MapProps::Mine(k, Mat4(1.0f), {1, 0.2f, 0.2f, 0.5f}, 0.05f * i * k.mineBlink, 0.0f, out);
        (out.lights.empty() ? off : on)++;
        EXPECT_EQ(out.sprites.size(), out.lights.size());
    }
    EXPECT_GT(on, 0);
    EXPECT_GT(off, on);
}

TEST(MapProps, ASpringboardsPadPressesDownThenSpringsUpAsItThrowsAndItsLampFlashes) {
    MapProps::Tuning k;
    const Color pad{0.1f, 0.6f, 0.9f, 1.0f};
    // The starting values fail the checks on the rest pose below if the pad or the lamp is not
    // found.
    struct Look {
        float padY = -1.0f;
        float lamp = 0.0f;  // the lamp's brightness
    };
    auto look = [&](float sinceThrow) {
        DrawList out;
        MapProps::Springboard(k, Mat4(1.0f), pad, {0, 12, 6}, 0.0f, sinceThrow, out);
        Look l;
        for (const DrawItem& d : out.items) {
            // The pad is told from other unlit cylinders by its red and green, so no other such
            // cylinder may share them.
            if (!d.emissive && d.primitive == PrimitiveKind::Cylinder && d.color.r == pad.r &&
                d.color.g == pad.g)
                l.padY = d.model[3].y;
            if (d.emissive && d.primitive == PrimitiveKind::Sphere)
                l.lamp = d.color.r + d.color.g + d.color.b;
        }
        return l;
    };
    // A negative time since the throw gives the pose at rest, the baseline for what follows.
    const Look rest = look(-1.0f);
    ASSERT_GT(rest.padY, 0.0f);
    ASSERT_GT(rest.lamp, 0.0f);
    float lowest = rest.padY, highest = rest.padY, lowestAt = -1, highestAt = -1;
    // Samples the first 0.6 seconds every 0.01 and remembers when each extreme occurs, so the
    // order of dip and rise can be checked too.
    for (int i = 0; i <= 60; ++i) {
        float t = 0.01f * static_cast<float>(i);
        Look l = look(t);
        if (l.padY < lowest) lowest = l.padY, lowestAt = t;
        if (l.padY > highest) highest = l.padY, highestAt = t;
        if (t < 0.3f) {
            EXPECT_GT(l.lamp, rest.lamp) << t << " s: the lamp flashes";
        }
    }
    // The dip must reach its full tuned depth, while the rise need only pass half of the tuned
    // lift.
    EXPECT_NEAR(lowest, rest.padY - k.springPress, 0.01f);
    EXPECT_GT(highest, rest.padY + 0.5f * k.springLift);
    EXPECT_LT(lowestAt, highestAt) << "down first, then up";
    // Settled by the end of the throw, and at rest again after it.
    EXPECT_NEAR(look(0.59f).padY, rest.padY, 0.02f);
    // Exact equality: once the throw is over the offset is gone, not just small.
    EXPECT_EQ(look(0.7f).padY, rest.padY);
    // NaN fails every ordered comparison and would spread into the pad's height, so it must give
    // no travel.
    EXPECT_EQ(MapProps::PadTravel(k, std::nanf("")), 0.0f);
}

}  // namespace
}  // namespace quillet::render
