/*
 * Checks how CharacterAI picks targets, fires, crosses links and taunts, with real bots on the
 * BotWorld arena. Each test places characters at chosen distances, waits until they are alive and
 * then either lets the AI search while the world steps or calls its search directly. Results are
 * read from the AI's current target, the NavMeshAgent's destination and stopping distance, the
 * inventory's use counter and the emoticon shown. Most characters stand still so that the
 * distances stay as placed.
 */
#include <gtest/gtest.h>

#include <map>

#include "BotWorld.h"
#include "engine/Machine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterEmoticon.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInventory.h"
#include "game/match/CharacterTeam.h"

namespace quillet {
namespace {

// Around a bot at the origin: a team-mate and a mech rider close by, an enemy on the platform no
// path reaches, then two reachable enemies farther out. Everyone but the seeker stands still.
struct Crowd {
    CharacterState* seeker;
    CharacterState* mate;
    CharacterState* mechRider;
    CharacterState* isolated;
    CharacterState* nearEnemy;
    CharacterState* farEnemy;
};

// Distances from the seeker are about 2.8 to the mech rider, 3.2 to the mate, 21.6 to the isolated
// one, 24 to the near enemy and 32 to the far one. A search that fails to skip one of them
// therefore picks a visibly wrong target. With teams false, no team is set here.
Crowd MakeCrowd(BotWorld& w, bool teams) {
    Crowd c;
    c.seeker = w.Spawn(1, {0, 0, 0});
    c.mate = w.SpawnStill(2, {3, 0, 1});
    c.mechRider = w.SpawnStill(3, {2, 0, -2});
    c.isolated = w.SpawnStill(4, {-15, 4, -15});
    c.nearEnemy = w.SpawnStill(5, {0, 0, -24});
    c.farEnemy = w.SpawnStill(6, {25, 0, -20});
    if (teams) {
        for (CharacterState* s : {c.seeker, c.mate})
            s->GetComponent<CharacterTeam>()->SetTeam(CharacterTeamType::TEAM_1);
        for (CharacterState* s : {c.mechRider, c.isolated, c.nearEnemy, c.farEnemy})
            s->GetComponent<CharacterTeam>()->SetTeam(CharacterTeamType::TEAM_2);
    }
    return c;
}

TEST(BotTargets, NearestReachableEnemyIgnoringPlatformMatesAndMechRiders) {
    for (bool teams : {true, false}) {
        SCOPED_TRACE(teams ? "teams" : "free-for-all");
        BotWorld w;
        Crowd c = MakeCrowd(w, teams);
        ASSERT_TRUE(
            w.UntilAlive({c.seeker, c.mate, c.mechRider, c.isolated, c.nearEnemy, c.farEnemy}));
        // This has to follow UntilAlive, which waits for every character to be in the ALIVE state
        // and would time out on a rider.
        c.mechRider->ChangeState(CharacterStateType::ON_MECH);
        auto& ai = *c.seeker->GetComponent<CharacterAI>();
        ASSERT_TRUE(w.StepUntil([&] { return ai.CurrentTargetState() != nullptr; }, 3));

        auto& agent = *c.seeker->GetComponent<NavMeshAgent>();
        // Taken at the same moment as the destination is read, so the backing-off distance is
        // measured from where the bot is now.
        Vec3 at = c.seeker->transform().position();
        if (teams) {
            // The isolated enemy is nearer than both reachable ones.
            EXPECT_EQ(ai.CurrentTargetState(), c.nearEnemy);
            EXPECT_NEAR(math::Distance(agent.destination(), c.nearEnemy->transform().position()),
                        0.0f, 0.01f);
            EXPECT_FLOAT_EQ(agent.stoppingDistance, 7.0f);
        } else {
            // The mate is every bot's enemy now, and so close that the bot backs off.
            EXPECT_EQ(ai.CurrentTargetState(), c.mate);
            // The mate is about 3.2 away, well inside the weapon's distance of 7. The destination
            // is then 5 units off, the negative dot product puts it behind the bot, and a stopping
            // distance of 0 makes it walk all the way there.
            EXPECT_NEAR(math::Distance(agent.destination(), at), 5.0f, 0.05f);
            EXPECT_LT(glm::dot(agent.destination() - at, c.seeker->transform().forward()), 0.0f);
            EXPECT_FLOAT_EQ(agent.stoppingDistance, 0.0f);
        }
        // The aim point follows the target's position.
        EXPECT_NEAR(math::Distance(ai.PositionOfcurrentTargetThoughtByAI,
                                   ai.CurrentTargetState()->transform().position()),
                    0.0f, 0.01f);
    }
}

TEST(BotTargets, AnEqualDistanceGoesToTheLaterCharacter) {
    BotWorld w;
    CharacterState* seeker = w.SpawnStill(1, {0, 0, 0});
    CharacterState* first = w.SpawnStill(2, {10, 0, 0});
    CharacterState* second = w.SpawnStill(3, {-10, 0, 0});
    ASSERT_TRUE(w.UntilAlive({seeker, first, second}));
    // Both candidates are exactly 10 away, so only the tie rule decides. A search that replaced
    // its choice only for a strictly smaller distance would keep the first.
    auto choice = CharacterAI::FindNearestReachableEnemy(w.machine(), *seeker,
                                                         seeker->transform().position(), 50.0f);
    EXPECT_EQ(choice.target, second);
    // Beyond the search radius nothing is chosen.
    choice = CharacterAI::FindNearestReachableEnemy(w.machine(), *seeker,
                                                    seeker->transform().position(), 9.0f);
    EXPECT_EQ(choice.target, nullptr);
}

TEST(BotFire, ShortBurstsOnlyWithinTheWeaponsRange) {
    struct Case {
        const char* item;  // armed before the first search; null keeps the spawn weapon
        float distance;
        bool fires;
        float stoppingDistance;
    };
    // Each weapon is tried on both sides of its range. The spawn weapon fires at 15 although the
    // bot wants to close in to 7, so firing range and stopping distance are separate values.
    for (Case c : {Case{nullptr, 15, true, 7}, Case{nullptr, 30, false, 7},
                   Case{"PDW_Blade", 10, false, 2}, Case{"PDW_Blade", 5, true, 2}}) {
        SCOPED_TRACE(testing::Message()
                     << (c.item ? c.item : "spawn weapon") << " at " << c.distance);
        BotWorld w;
        CharacterState* bot = w.SpawnStill(1, {0, 0, 0});
        CharacterState* enemy = w.SpawnStill(2, {0, 0, -c.distance});
        ASSERT_TRUE(w.UntilAlive({bot, enemy}));
        auto& inventory = *bot->GetComponent<CharacterInventory>();
        EXPECT_FALSE(CharacterAI::HoldsMeleeWeapon(&inventory));
        if (c.item) inventory.AddAmmo(c.item);
        auto& ai = *bot->GetComponent<CharacterAI>();
        ASSERT_TRUE(w.StepUntil([&] { return ai.CurrentTargetState() == enemy; }, 3));
        EXPECT_EQ(CharacterAI::HoldsMeleeWeapon(&inventory), c.item != nullptr);
        EXPECT_FLOAT_EQ(bot->GetComponent<NavMeshAgent>()->stoppingDistance, c.stoppingDistance);
        // Shots may already have been fired while waiting for the target, so only the calls of the
        // next second count.
        int before = inventory.useWeaponCalls;
        w.StepSeconds(1.0);
        int calls = inventory.useWeaponCalls - before;
        if (c.fires) {
            // Four holds of a tenth of a second in a second, at fifty frames a second.
            EXPECT_GE(calls, 16);
            // Four holds of 0.1 s at 50 frames a second give about 20 calls. The bounds of 16 and
            // 26 leave room for a hold that the edge of the second cuts or adds.
            EXPECT_LE(calls, 26);
        } else {
            EXPECT_EQ(calls, 0);
        }
    }
}

TEST(BotLinks, ABotJumpsAcrossALinkOntoTheLedge) {
    BotWorld w;
    CharacterState* bot = w.Spawn(1, {0, 0, 12});
    CharacterState* enemy = w.SpawnStill(2, {25, 1, 12});
    ASSERT_TRUE(w.UntilAlive({bot, enemy}));
    // Walking alone never gets there: the way up is the link.
    NavMeshPath path;
    // The path is checked first: if the ledge could be reached without a link, arriving there
    // would prove nothing about jumping.
    w.machine().navigation().CalculatePath(bot->transform().position(),
                                           enemy->transform().position(), path);
    ASSERT_EQ(path.status, NavMeshPathStatus::PathComplete);
    bool viaLink = false;
    for (uint8_t f : path.cornerFlags) viaLink |= (f & NavMeshPath::kLinkStart) != 0;
    ASSERT_TRUE(viaLink);

    auto& ai = *bot->GetComponent<CharacterAI>();
    bool flew = false;
    bool onLedge = w.StepUntil(
        [&] {
            // Latched, because the flight is over by the time the bot stands on the ledge.
            // Navigation being off while the bot is above the floor is what marks the jump.
            if (!ai.IsNavEnabled() && bot->transform().position().y > 0.5f) flew = true;
            Vec3 p = bot->transform().position();
            // Navigation must be on again, so passing over the ledge in mid-air does not count as
            // landing.
            return ai.IsNavEnabled() && p.x > 10.5f && p.y > 0.9f;
        },
        12);
    EXPECT_TRUE(flew);
    EXPECT_TRUE(onLedge) << "bot at x=" << bot->transform().position().x
                         << " y=" << bot->transform().position().y;
}

TEST(BotTaunts, ADyingTargetDrawsSurpriseOrJoyInTwoOfFiveSearches) {
    BotWorld w;
    CharacterState* bot = w.SpawnStill(1, {0, 0, 0});
    CharacterState* enemy = w.SpawnStill(2, {0, 0, -10});
    ASSERT_TRUE(w.UntilAlive({bot, enemy}));
    auto& ai = *bot->GetComponent<CharacterAI>();
    ASSERT_TRUE(w.StepUntil([&] { return ai.CurrentTargetState() == enemy; }, 3));
    // Keeps the enemy in DYING for the whole test, as 100 searches of 10 frames at 0.02 s take 20
    // seconds.
    enemy->dyingTime = 1000.0f;
    enemy->characterHealth->ReceiveAttackByDeadzone();
    ASSERT_EQ(enemy->CurrentState(), CharacterStateType::DYING);
    auto& emoticon = *bot->GetComponent<CharacterEmoticon>();
    // Shorter than the 0.2 s stepped after each search, so one search's emoticon is gone before
    // the next and is not counted twice.
    emoticon.showTime = 0.05f;

    std::map<EmoticonType, int> shown;
    const int searches = 100;
    for (int i = 0; i < searches; ++i) {
        // The search leaves the bot without a target, so the dying enemy is put back before each
        // round.
        ai.currentTarget = enemy->gameObject();
        ai.TryFindTarget();
        EXPECT_EQ(ai.CurrentTargetState(), nullptr);  // a dying character is never chosen
        EmoticonType seen = EmoticonType::NONE;
        for (int f = 0; f < 10; ++f) {
            w.StepSeconds(0.02);
            if (emoticon.CurrentEmoticon() != EmoticonType::NONE) seen = emoticon.CurrentEmoticon();
        }
        ++shown[seen];
    }
    // The three counts must add up to all searches, which rules out any other emoticon.
    EXPECT_EQ(
        shown[EmoticonType::SURPRISED] + shown[EmoticonType::HAPPY] + shown[EmoticonType::NONE],
        searches);
    // One draw in five each, give or take.
    EXPECT_GT(shown[EmoticonType::SURPRISED], 8);
    // One in five of 100 searches is 20, with a standard deviation of 4, so 9 to 34 allows for at
    // least about three deviations of chance on either side.
    EXPECT_LT(shown[EmoticonType::SURPRISED], 35);
    EXPECT_GT(shown[EmoticonType::HAPPY], 8);
    EXPECT_LT(shown[EmoticonType::HAPPY], 35);
}

}  // namespace
}  // namespace quillet
