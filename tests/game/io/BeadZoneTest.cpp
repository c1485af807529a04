/*
 * Checks how bead zones scatter beads on the ground, refill, expire and count them, and who may
 * collect them. A zone hangs above the ground and drops its beads within a square around itself,
 * taking the copies from the machine's pools. The tests compare the zone's own counters with the
 * number of pooled beads in use, and the two must agree after scattering, expiry, removal and
 * collection.
 */
#include <gtest/gtest.h>

#include "IoWorld.h"
#include "engine/Machine.h"
#include "engine/pool/PoolsManager.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterScore.h"
#include "game/io/Bead.h"
#include "game/io/BeadZone.h"

namespace quillet {
namespace {

const char* kExp = "Beads/Bead Exp";
const char* kHp = "Beads/Bead HP";

TEST(BeadZone, FirstScatterIsHalfThenTheRefillRunsAtOnceAndEveryPeriod) {
    IoWorld io;
    BeadZone& small = io.Zone(0, {-10, 20, 0}, [](BeadZone& z) { z.radius = 5; });
    // Both zones draw on the same pools, but each must keep a count of its own.
    BeadZone& big = io.Zone(0, {10, 20, 0}, [](BeadZone& z) {
        z.radius = 5;
        z.numberOfBeadExp = 40;
        z.numberOfBeadHP = 10;
    });
    io.w.Step();
    // Half of each target, then one refill of at most 10 and 3.
    EXPECT_EQ(small.currentNumberOfBeadExp, 15);
    EXPECT_EQ(small.currentNumberOfBeadHP, 2);
    // Half of 40 is 20 and the refill adds its limit of 10, giving 30. For health beads, half of
    // 10 is 5, and 3 more make 8.
    EXPECT_EQ(big.currentNumberOfBeadExp, 30);
    EXPECT_EQ(big.currentNumberOfBeadHP, 8);
    EXPECT_EQ(io.BeadsInUse(0, kExp), 45);
    EXPECT_EQ(io.BeadsInUse(0, kHp), 10);

    // The two waits lie on either side of the refill: nothing at 9.5 seconds, the next batch by
    // 10.5.
    io.w.StepSeconds(9.5);
    EXPECT_EQ(big.currentNumberOfBeadExp, 30);
    io.w.StepSeconds(1.0);
    EXPECT_EQ(big.currentNumberOfBeadExp, 40);
    // Only two were missing, so the refill stops at the target instead of adding its full three.
    EXPECT_EQ(big.currentNumberOfBeadHP, 10);
    io.w.StepSeconds(10.0);
    EXPECT_EQ(big.currentNumberOfBeadExp, 40);

    // Every bead lies on the ground inside the zone's square, attached to its zone.
    for (auto& p : PoolsManager::Instance(io.machine(0)).pools)
        for (auto& copy : p->spawned) {
            auto* bead = copy->GetComponent<Bead>();
            ASSERT_NE(bead, nullptr);
            BeadZone* zone = bead->ParentZone.get();
            ASSERT_TRUE(zone == &small || zone == &big);
            Vec3 at = copy->transform().position();
            Vec3 centre = zone->transform().position();
            EXPECT_NEAR(at.y, 0.01f, 0.02f);
            // The radius is half the side of the square, so each axis is checked by itself and a
            // bead in a corner may lie farther away than 5.
            EXPECT_LE(std::abs(at.x - centre.x), 5.0f);
            EXPECT_LE(std::abs(at.z - centre.z), 5.0f);
            EXPECT_EQ(copy->transform().parent(), &zone->transform());
        }
}

TEST(BeadZone, BeadsLandOnlyOnTheGroundLayerAndOnlyInTheIoMode) {
    struct Case {
        const char* what;
        GameplayModeType mode;
        Vec3 at;
        int expected;
    };
    // Each row after the first changes one thing about it, the place, the height or the mode, so
    // that a zero has a single cause.
    const Case cases[] = {
        {"io mode over ground", GameplayModeType::F4A_IO, {0, 20, 0}, 15},
        {"over the default floor only", GameplayModeType::F4A_IO, {70, 20, 0}, 0},
        {"over nothing", GameplayModeType::F4A_IO, {500, 20, 0}, 0},
        {"ground out of the ray's reach", GameplayModeType::F4A_IO, {0, 60, 0}, 0},
        {"deathmatch", GameplayModeType::F4A_DEATHMATCH, {0, 20, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IoWorld io(1, c.mode);
        BeadZone& zone = io.Zone(0, c.at, [](BeadZone& z) { z.radius = 5; });
        io.w.Step();
        EXPECT_EQ(zone.currentNumberOfBeadExp, c.expected);
        EXPECT_EQ(io.BeadsInUse(0, kExp), c.expected);
    }
}

TEST(BeadZone, UncollectedBeadsExpireAndAreCountedOutOnce) {
    IoWorld io;
    // The long refill period keeps new beads from replacing the expired ones and hiding the
    // expiry.
    BeadZone& zone = io.Zone(0, {0, 20, 0}, [](BeadZone& z) {
        z.radius = 5;
        z.refillPeriod = 1000;
    });
    io.w.Step();
    ASSERT_EQ(zone.currentNumberOfBeadExp, 15);
    // The two waits enclose the end of the beads' life: all are there after 59 seconds and gone by
    // 60.5.
    io.w.StepSeconds(59.0);
    EXPECT_EQ(zone.currentNumberOfBeadExp, 15);
    io.w.StepSeconds(1.5);
    EXPECT_EQ(zone.currentNumberOfBeadExp, 0);
    EXPECT_EQ(zone.currentNumberOfBeadHP, 0);
    EXPECT_EQ(io.BeadsInUse(0, kExp), 0);

    // A bead returned already is not counted out again, nor handed back to the pool twice.
    zone.ScatterBeads(2, kExp, BeadType::EXP);
    ASSERT_EQ(zone.currentNumberOfBeadExp, 2);
    Pool* pool = PoolsManager::Instance(io.machine(0)).pools.front().get();
    int copies = pool->totalCount();
    Bead* bead = pool->spawned.front()->GetComponent<Bead>();
    zone.RemoveBead(*bead);
    // The second call for the same bead must do nothing, so the count goes from 2 to 1 and not to
    // 0.
    zone.RemoveBead(*bead);
    EXPECT_EQ(zone.currentNumberOfBeadExp, 1);
    EXPECT_EQ(io.BeadsInUse(0, kExp), 1);
    io.w.Step();
    EXPECT_EQ(pool->totalCount(), copies);
}

// Beads are collected by this machine's own hero only: not by its bots, not by the copy of
// another member's hero walking over it.
TEST(Bead, OnlyThisMachinesOwnHeroCollects) {
    IoWorld io(2);
    BeadZone& zone = io.Zone(0, {0, 20, 0}, [](BeadZone& z) {
        // The farthest corner of the square is 0.1 times the root of 2 away, about 0.14, so
        // whoever stands at the origin touches both beads.
        z.radius = 0.1f;
        z.numberOfBeadExp = 2;
        z.numberOfBeadHP = 0;
        z.refillPeriod = 1000;
    });
    io.w.Step();
    ASSERT_EQ(zone.currentNumberOfBeadExp, 2);  // both within 0.15 m of the origin

    // All three spawn well away from the beads, so nothing is collected before the test moves them
    // there.
    CharacterState* bot = io.Spawn(0, 1, {10, 0, 10});
    CharacterState* otherHero = io.Spawn(1, 0, {-10, 0, -10});
    CharacterState* hero = io.Spawn(0, 0, {10, 0, -10});
    io.w.StepSeconds(1.5);
    // The bot's simulated pickups go on during the test, so its count is compared with this value
    // and not with zero.
    int botBeads = bot->characterScore->BeadCount();

    // The bot and the other member's hero stand on the beads for a while.
    bot->characterMovement->Reset({0, 0, 0});
    otherHero->characterMovement->Reset({0.5f, 0, 0});
    io.w.StepSeconds(1.0);
    EXPECT_EQ(zone.currentNumberOfBeadExp, 2);
    EXPECT_EQ(otherHero->characterScore->BeadCount(), 0);
    // The copy must really have arrived at the beads on machine 0; otherwise the unchanged count
    // would prove nothing.
    ASSERT_NE(io.w.CopyOn(0, *otherHero), nullptr);
    EXPECT_LT(math::Distance(io.w.CopyOn(0, *otherHero)->transform().position(), {0.5f, 0, 0}),
              1.0f);

    // The others leave before the hero arrives, so the beads that vanish now can only be its
    // doing.
    bot->characterMovement->Reset({10, 0, 10});
    otherHero->characterMovement->Reset({-10, 0, -10});
    hero->characterMovement->Reset({0, 0, 0});
    io.w.StepSeconds(0.5);
    EXPECT_EQ(zone.currentNumberOfBeadExp, 0);
    EXPECT_EQ(io.BeadsInUse(0, kExp), 0);
    EXPECT_EQ(hero->characterScore->BeadCount(), 2);
    // Two beads at ten points each.
    EXPECT_EQ(hero->characterScore->Score(), 20);
    // The bot's count moved only by its own simulated pickups.
    EXPECT_LE(bot->characterScore->BeadCount() - botBeads, 1);
}

}  // namespace
}  // namespace quillet
