/*
 * Checks how a character's bead basket turns gained beads into score, levels, body size, health
 * and skill choices. Gains enter through TryAddBeadExp and TryAddBeadHP. Crossing a goal raises
 * the level and then leads to an offer for the hero, answered through the machine's SkillSetOffer,
 * or to a direct grant for a bot. Granted items are read back from a recorder component on the
 * character. Low goals set by the fixture let a few beads reach several levels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "IoWorld.h"
#include "engine/Machine.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterStat.h"
#include "game/io/SkillSetOffer.h"
#include "game/match/HPExtensions.h"

namespace quillet {
namespace {

struct BasketTest : testing::Test {
    IoWorld io{2};
    CharacterState* hero = nullptr;

    void SetUp() override {
        hero = io.Spawn(0, 0);
        UseGoals(hero, {10, 30, 60});
    }
    // NextGoal is stored apart from the list, so it has to be set along with it; otherwise the
    // first level would still wait for the old goal.
    void UseGoals(CharacterState* c, std::vector<int> goals) {
        CharacterBeadBasket& b = io.Basket(c);
        b.beadGoals = std::move(goals);
        b.NextGoal = b.beadGoals.front();
    }
    SkillSetOffer& Offer() { return *io.machine(0).Instance<SkillSetOffer>(); }
    std::vector<std::string>& Items(CharacterState* c) {
        return c->GetComponent<ItemRecorder>()->items;
    }
};

TEST_F(BasketTest, LevelsGoalsAndSizeFollowTheExperience) {
    struct Case {
        int total;
        int level, previousGoal, nextGoal;
    };
    // The level is one plus the number of goals reached. A total of 29 has passed 10 but not 30:
    // level 2, between the goals 10 and 30. Past the last goal both goals stay at 60, however many
    // beads follow.
    const Case cases[] = {{9, 1, 0, 10},   {10, 2, 10, 30}, {29, 2, 10, 30},
                          {30, 3, 30, 60}, {75, 4, 60, 60}, {500, 4, 60, 60}};
    CharacterBeadBasket& b = io.Basket(hero);
    int sofar = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        // Totals are reached by adding differences, such as 1 to get from 29 to 30. They are
        // passed as kills, which are not subject to doubling.
        b.TryAddBeadExp(true, c.total - sofar);
        sofar = c.total;
        EXPECT_EQ(hero->characterScore->BeadCount(), c.total);
        EXPECT_EQ(b.Level(), c.level);
        EXPECT_EQ(b.PreviousGoal, c.previousGoal);
        EXPECT_EQ(b.NextGoal, c.nextGoal);
        // The first level keeps the normal size, and the growth then uses the full level number:
        // level 2 gives 1.05, not 1.025.
        EXPECT_FLOAT_EQ(hero->transform().localScale().x,
                        c.level == 1 ? 1.0f : 1.0f + 0.025f * c.level);
        EXPECT_FLOAT_EQ(hero->transform().localScale().y, hero->transform().localScale().x);
    }
    // The size is worked out afresh from the level: going from 4 back to 3 gives 1 + 3 * 0.025 =
    // 1.075 and does not add to the earlier scale.
    b.level = 3;
    b.ApplySizeByLevel();
    EXPECT_FLOAT_EQ(hero->transform().localScale().z, 1.075f);
}

TEST_F(BasketTest, EveryGainScoresTenAndOnlyBeadGainsAreDoubled) {
    struct Case {
        bool doubleExp, isKill;
        int amount, expectedBeads;
    };
    // One bead becomes two under the double stat, while a kill worth 15 stays 15. The score rises
    // by 10 each time, whatever the amount.
    const Case cases[] = {
        {false, false, 1, 1}, {true, false, 1, 2}, {false, true, 15, 15}, {true, true, 15, 15}};
    CharacterBeadBasket& b = io.Basket(hero);
    for (const Case& c : cases) {
        hero->characterStat->doubleExp = c.doubleExp;
        // The hero is shared by all the cases and its totals run on (1, 3, 18, 33), so only
        // differences are compared.
        int beads = hero->characterScore->BeadCount();
        int score = hero->characterScore->Score();
        b.TryAddBeadExp(c.isKill, c.amount);
        EXPECT_EQ(hero->characterScore->BeadCount() - beads, c.expectedBeads);
        EXPECT_EQ(hero->characterScore->Score() - score, 10);
    }
}

TEST_F(BasketTest, GainsAreDroppedOffTheOwnerAndWhileNotAlive) {
    io.w.Step(5);
    CharacterState* copy = io.w.CopyOn(1, *hero);
    ASSERT_NE(copy, nullptr);
    // These calls go to the copy on member 1. The steps after them would let a wrongly accepted
    // gain reach the owner, so both sides are checked.
    io.Basket(copy).TryAddBeadExp(false, 5);
    io.Basket(copy).TryAddBeadHP();
    io.w.Step(5);
    EXPECT_EQ(hero->characterScore->BeadCount(), 0);
    EXPECT_EQ(copy->characterScore->BeadCount(), 0);

    // The gain follows in the same frame, so the state alone has to block it, and neither beads
    // nor score may move.
    hero->ChangeState(CharacterStateType::DYING);
    io.Basket(hero).TryAddBeadExp(true, 15);
    EXPECT_EQ(hero->characterScore->BeadCount(), 0);
    EXPECT_EQ(hero->characterScore->Score(), 0);
}

TEST_F(BasketTest, HealthBeadsHealUnlessFullAndTwiceWithTheHealingStat) {
    io.w.StepSeconds(1.2);  // past the spawn shield
    RoomMember me = io.w.member(0);
    io.Basket(hero).TryAddBeadHP();
    io.w.Step(3);
    EXPECT_EQ(HPExtensions::GetHP(me, 0), 100);

    // From 100 the attack leaves 50, a plain bead heals 10 to 60, and with the healing stat the
    // next heals 20 to 80.
    hero->characterHealth->ReceiveAttack(me, 5, 50, AttackMethod::DEFAULT, vec3::zero);
    io.w.Step(3);
    ASSERT_EQ(HPExtensions::GetHP(me, 0), 50);
    io.Basket(hero).TryAddBeadHP();
    io.w.Step(3);
    EXPECT_EQ(HPExtensions::GetHP(me, 0), 60);
    hero->characterStat->doubleHealingProp = true;
    io.Basket(hero).TryAddBeadHP();
    io.w.Step(3);
    EXPECT_EQ(HPExtensions::GetHP(me, 0), 80);
}

// Level-ups queue skill choices: one per gain, offered one after the other; an offer never
// holds the pool's first item, an active effect or the same item twice.
TEST_F(BasketTest, SkillOffersQueueForTheHero) {
    CharacterBeadBasket& b = io.Basket(hero);
    b.AddActvieEffect("E");
    b.TryAddBeadExp(true, 30);  // two levels at once: one queued level, one offer
    EXPECT_EQ(b.Level(), 3);
    ASSERT_EQ(b.levelUpQueue.size(), 1u);
    ASSERT_EQ(Offer().history.size(), 1u);
    // A set drops duplicates, so a size of three proves that the three choices differ.
    std::set<std::string> offered(Offer().offer.begin(), Offer().offer.end());
    EXPECT_EQ(offered.size(), 3u);
    for (const std::string& s : offered) {
        EXPECT_NE(s, "First");
        EXPECT_NE(s, "E");
    }

    // 30 more make 60 and reach the last goal. The new level waits in the queue, and the history
    // stays at one because the open offer is not replaced.
    b.TryAddBeadExp(true, 30);  // another level while the first choice is pending
    EXPECT_EQ(b.levelUpQueue.size(), 2u);
    EXPECT_EQ(Offer().history.size(), 1u);

    std::string chosen = Offer().offer[1];
    ASSERT_TRUE(Offer().Choose(1));
    EXPECT_EQ(Offer().history.size(), 2u);  // the pending level's choice follows at once
    EXPECT_EQ(b.levelUpQueue.size(), 1u);
    ASSERT_TRUE(Offer().Choose(0));
    EXPECT_TRUE(Offer().offer.empty());
    EXPECT_TRUE(b.levelUpQueue.empty());
    // With no offer open there is nothing to choose, and the call reports that.
    EXPECT_FALSE(Offer().Choose(0));
    io.w.Step(3);
    ASSERT_EQ(Items(hero).size(), 2u);
    EXPECT_EQ(Items(hero)[0], chosen);
}

TEST_F(BasketTest, TooSmallAPoolOffersNothingToTheHeroAndGrantsNothingToABot) {
    struct Case {
        std::vector<std::string> pool;
        bool heroOffered, botGranted;
    };
    // The hero needs three choices besides the first item, so "A", "B" and "C" must all be there.
    // A bot is granted neither "First" nor "A", so "B" is enough for it and a pool of two leaves
    // it nothing.
    const Case cases[] = {{{"First", "A", "B"}, false, true},
                          {{"First", "A"}, false, false},
                          {{"First", "A", "B", "C"}, true, true}};
    for (const Case& c : cases) {
        // The pool is given when the world is built, so each case needs a world of its own.
        // UseGoals is not called here, so ten beads must reach the basket's own first goal.
        IoWorld w(1, GameplayModeType::F4A_IO, c.pool);
        CharacterState* h = w.Spawn(0, 0);
        CharacterState* bot = w.Spawn(0, 1, {5, 0, 0});
        w.Basket(h).TryAddBeadExp(true, 10);
        w.Basket(bot).TryAddBeadExp(true, 10);
        w.w.Step(3);
        EXPECT_EQ(w.machine(0).Instance<SkillSetOffer>()->history.size(), c.heroOffered ? 1u : 0u);
        auto& items = bot->GetComponent<ItemRecorder>()->items;
        EXPECT_EQ(items.size(), c.botGranted ? 1u : 0u);
        for (const std::string& s : items) EXPECT_TRUE(s != "First" && s != "A") << s;
    }
}

TEST_F(BasketTest, BotsGrowFromSimulatedPickupsAndGetRandomSkills) {
    CharacterState* bot = io.Spawn(0, 1, {5, 0, 0});
    // Goals two beads apart turn a handful of pickups into several levels.
    UseGoals(bot, {2, 4, 6, 8, 10});
    io.w.StepSeconds(16.0);
    // Three gains in every 7 to 15 seconds.
    int beads = bot->characterScore->BeadCount();
    // 16 seconds cover one full round of three even at the slowest pace. At the fastest, two
    // rounds give six, and the limit of seven leaves room for one gain from a third.
    EXPECT_GE(beads, 3);
    EXPECT_LE(beads, 7);
    EXPECT_EQ(hero->characterScore->BeadCount(), 0);
    CharacterBeadBasket& b = io.Basket(bot);
    EXPECT_GE(b.Level(), 2);
    EXPECT_FLOAT_EQ(bot->transform().localScale().x, 1.0f + 0.025f * b.Level());
    auto& items = Items(bot);
    // Levels start at 1 and each further level grants one item, so level 3 means two items.
    EXPECT_EQ(static_cast<int>(items.size()), b.Level() - 1);
    for (const std::string& s : items) EXPECT_TRUE(s != "First" && s != "A") << s;
    // The copy on the other member does not simulate pickups of its own.
    CharacterState* copy = io.w.CopyOn(1, *bot);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->characterScore->BeadCount(), beads);
    // Neither the bot's levels nor its skills may open an offer for the hero on the same machine.
    EXPECT_TRUE(io.machine(0).Instance<SkillSetOffer>()->history.empty());
}

}  // namespace
}  // namespace quillet
