/*
 * Builds arena scenery from JSON and inspects the resulting draw items without drawing them. A
 * shared material table is handed to each build, and small helpers read position, size and
 * material kind back out of an item's matrix and packed material. The tests cover the geometry of
 * a pit, the repeatable scattering of rocks and the refusal of malformed input.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "render/ArenaDressing.h"
#include "render/Materials.h"

namespace quillet::render {
namespace {

MaterialTable Looks() {
    MaterialTable t;
    std::string error;
    // The pit's bottom has the same kind as its walls, so a count by kind includes both. EXPECT is
    // used because gtest's fatal assertions need a function that returns void.
    EXPECT_TRUE(t.Parse(nlohmann::json::parse(R"({"materials": {
        "pit_wall": {"kind": "pit_wall"}, "pit_bottom": {"kind": "pit_wall"},
        "hazard": {"kind": "hazard", "params": [0.5], "color": "#FACC15"},
        "terrain": {"kind": "terrain"}, "water": {"kind": "water"},
        "rock": {"kind": "block"}, "fence": {"kind": "block"}}})"),
                        &error))
        << error;
    return t;
}

Vec3 Centre(const DrawItem& d) {
    return Vec3(d.model[3]);
}
// The length of each matrix column is the scale along that local axis, so it matches a world
// extent only while the item's axes line up with the world's.
Vec3 Size(const DrawItem& d) {
    return {glm::length(Vec3(d.model[0])), glm::length(Vec3(d.model[1])),
            glm::length(Vec3(d.model[2]))};
}
int Kind(const DrawItem& d) {
    return static_cast<int>(d.material.x);
}

TEST(ArenaDressing, APitIsDugWithWallsABottomAndAHazardRimAroundIt) {
    std::vector<DrawItem> items;
    std::string error;
    ASSERT_TRUE(
        ArenaDressing::Build(nlohmann::json::parse(R"({"pits": [{"min": [24, -6], "max": [30, 6]}],
                                  "pitDepth": 9, "rimWidth": 0.5})"),
                             Looks(), items, &error))
        << error;
    int walls = 0, rims = 0;
    for (const DrawItem& d : items) {
        Vec3 c = Centre(d), s = Size(d);
        EXPECT_FALSE(d.castsShadow);
        if (Kind(d) == static_cast<int>(MaterialKind::PitWall)) {
            // An item 9 high centred at -4.5 tops out at 0 and passes. The x limits leave 0.01 of
            // slack around the hole's 24 to 30.
            ++walls;
            // Down from the floor (or the bottom, below it), inside the hole.
            EXPECT_LE(c.y + s.y / 2, 0.001f);
            EXPECT_GE(c.x - s.x / 2, 23.99f);
            EXPECT_LE(c.x + s.x / 2, 30.01f);
        } else if (Kind(d) == static_cast<int>(MaterialKind::Hazard)) {
            ++rims;
            // On the floor, around the hole and not over it.
            EXPECT_GT(c.y, 0.0f);
            EXPECT_LT(c.y, 0.05f);
            // Clearing the hole on one side is enough. A strip 0.5 wide centred at x = 23.75 ends
            // at 24.0, within the 0.001 allowed for touching the edge.
            bool outside = c.x + s.x / 2 <= 24.001f || c.x - s.x / 2 >= 29.999f ||
                           c.z + s.z / 2 <= -5.999f || c.z - s.z / 2 >= 5.999f;
            EXPECT_TRUE(outside) << c.x << "," << c.z;
            EXPECT_NEAR(d.color.r, 0xFA / 255.0f, 1e-4f);
        }
    }
    EXPECT_EQ(walls, 5);  // four sides and the bottom
    EXPECT_EQ(rims, 4);
}

TEST(ArenaDressing, RocksAreTheSameEveryTimeAndKeepOffTheArenaAndTheWater) {
    auto j = nlohmann::json::parse(R"({
        "water": [{"min": [36, -60], "max": [60, -36]}],
        "terrain": {"min": [-70, -70], "max": [70, 70], "hole": {"min": [-31, -31], "max": [31, 31]}},
        "rocks": {"count": 60, "seed": 4, "inner": 35, "outer": 60, "minSize": 0.5, "maxSize": 2}})");
    std::vector<DrawItem> a, b;
    ASSERT_TRUE(ArenaDressing::Build(j, Looks(), a, nullptr));
    ASSERT_TRUE(ArenaDressing::Build(j, Looks(), b, nullptr));
    ASSERT_EQ(a.size(), b.size());
    int rocks = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // Matrices are compared exactly: the same seed must give identical rocks in the same
        // order.
        EXPECT_EQ(a[i].model, b[i].model);
        if (Kind(a[i]) != static_cast<int>(MaterialKind::Block)) continue;
        ++rocks;
        Vec3 c = Centre(a[i]);
        // Distance is the larger of the two axes, so the kept-free area is a square: a rock at
        // (20, 40) counts as 40 out. The limit is 1 below "inner".
        EXPECT_GE(std::max(std::abs(c.x), std::abs(c.z)), 34.0f);
        EXPECT_FALSE(c.x > 36 && c.x < 60 && c.z > -60 && c.z < -36) << c.x << "," << c.z;
    }
    // Keeping out of the water must not cost rocks; the requested count still has to be reached.
    EXPECT_GE(rocks, 60);
}

TEST(ArenaDressing, MalformedDressingIsRefusedWithAReason) {
    for (const char* bad :
         {R"([])", R"({"pits": [{"min": [30, 0], "max": [24, 6]}]})",
          R"({"pits": {"min": [0, 0]}})", R"({"pits": [], "pitDepth": -1})",
          R"({"terrain": {"min": [-9, -9], "max": [9, 9]}})",
          R"({"fence": {"min": [0, 0], "max": [5, 5], "spacing": 0}})",
          R"({"rocks": {"count": 1000000}})", R"({"water": [{"min": [0, "a"], "max": [1, 1]}]})"}) {
        // Starting with three items shows that a refusal empties the caller's list, not merely
        // that it adds nothing.
        std::vector<DrawItem> items(3);
        std::string error;
        EXPECT_FALSE(ArenaDressing::Build(nlohmann::json::parse(bad), Looks(), items, &error))
            << bad;
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_TRUE(items.empty()) << bad;
    }
}

}  // namespace
}  // namespace quillet::render
