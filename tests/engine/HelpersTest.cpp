/*
 * Tests two small helpers: a shuffle driven by a seeded random generator, and a component that
 * destroys its object after a set time.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "EngineTestSupport.h"
#include "engine/AutoDestruction.h"
#include "engine/ShuffleItem.h"

namespace quillet {
namespace {

TEST(ShuffleItem, ShufflesDeterministicallyAndKeepsTheElements) {
    std::vector<int> a(20), b(20);
    std::iota(a.begin(), a.end(), 0);
    b = a;
    // Equal seeds must give equal orders, so two generators are needed; one shared generator would
    // move on between the shuffles.
    Random r1(7), r2(7);
    ShuffleItem::Shuffle(a, r1);
    ShuffleItem::Shuffle(b, r2);
    EXPECT_EQ(a, b);
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sorted, expected);
    // Rests on seed 7 not giving the original order, which a shuffle may in principle do.
    EXPECT_NE(a, expected);

    std::vector<int> empty, one{42};
    ShuffleItem::Shuffle(empty, r1);
    ShuffleItem::Shuffle(one, r1);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(one, std::vector<int>{42});
}

TEST(AutoDestruction, GoesOnTheFirstFrameAtOrAfterItsLife) {
    Machine m{test::FixtureConfig()};
    test::Quiet(m);
    GameObject& fx = m.CreateObject("fx");
    fx.AddComponent<AutoDestruction>().life = 0.5f;
    Ref<GameObject> ref(fx);
    // Four steps reach 0.4 s, short of the 0.5 s life.
    for (int i = 0; i < 4; ++i) m.Step(0.1);
    EXPECT_TRUE(ref);
    m.Step(0.1);  // 0.5 s
    EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace quillet
