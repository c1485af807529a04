#include <gtest/gtest.h>

#include "CharacterWorld.h"
#include "engine/Machine.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/hud/KillFeed.h"
#include "game/match/CharacterTeam.h"
#include "game/match/HPExtensions.h"
#include "game/match/TeamController.h"

namespace quillet {
namespace {

using S = CharacterStateType;

// Three members in a team match. A (machine 0, the master) and C (machine 2) are in TEAM_1,
// B (machine 1) in TEAM_2. A hits B, then C kills B: every member must see the same death.
TEST(KillScenario, AKillSeenIdenticallyOnAllMembers) {
    CharacterWorld w{{.machines = 3, .mode = GameplayModeType::TEAM_DEATHMATCH}};
    CharacterState* a = w.Spawn(0, 0, {0, 0, 0});
    w.StepSeconds(0.3);
    CharacterState* b = w.Spawn(1, 0, {4, 0, 0});
    w.StepSeconds(0.3);
    CharacterState* c = w.Spawn(2, 0, {8, 0, 0});
    w.StepSeconds(1.5);
    auto team = [&](int machine, CharacterState* who) {
        return w.CopyOn(machine, *who)->GetComponent<CharacterTeam>()->Team();
    };
    for (int m = 0; m < 3; ++m) {
        ASSERT_EQ(team(m, a), CharacterTeamType::TEAM_1);
        ASSERT_EQ(team(m, b), CharacterTeamType::TEAM_2);
        ASSERT_EQ(team(m, c), CharacterTeamType::TEAM_1);
    }

    w.CopyOn(0, *b)->characterHealth->ReceiveAttack(w.member(0), 0, 30, AttackMethod::DEFAULT,
                                                    vec3::zero);
    w.StepSeconds(0.5);
    EXPECT_EQ(b->characterHealth->Hp(), 70);
    w.CopyOn(2, *b)->characterHealth->ReceiveAttack(w.member(2), 0, 100, AttackMethod::DEFAULT,
                                                    vec3::zero);
    double killedAt = w.world().now();

    // Every machine's view of B's life, frame by frame, until it is back.
    std::vector<S> seen[3];
    double aliveAt[3] = {-1, -1, -1};
    ASSERT_TRUE(w.StepUntil(
        [&] {
            for (int m = 0; m < 3; ++m) {
                S s = w.CopyOn(m, *b)->CurrentState();
                if (s != S::ALIVE && (seen[m].empty() || seen[m].back() != s)) seen[m].push_back(s);
                if (s == S::ALIVE && !seen[m].empty() && aliveAt[m] < 0)
                    aliveAt[m] = w.world().now();
            }
            return aliveAt[0] > 0 && aliveAt[1] > 0 && aliveAt[2] > 0;
        },
        8));
    const std::vector<S> death = {S::DYING, S::DEAD, S::RESPAWNING, S::RESPAWNED};
    for (int m = 0; m < 3; ++m) EXPECT_EQ(seen[m], death) << m;
    EXPECT_NEAR(aliveAt[1] - killedAt, 5.5, 0.05);  // on the owner, from the killing blow
    // The others follow within the room's delivery time.
    EXPECT_NEAR(aliveAt[0], aliveAt[1], 0.2);
    EXPECT_NEAR(aliveAt[2], aliveAt[1], 0.2);

    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE("machine " + std::to_string(m));
        // Scores as every member sees them.
        EXPECT_EQ(HPExtensions::GetHP(w.MemberSeenBy(m, 1), 0), 0);
        EXPECT_EQ(w.CopyOn(m, *c)->characterScore->KillCount(), 1);
        EXPECT_EQ(w.CopyOn(m, *c)->characterScore->Score(), 110);
        EXPECT_EQ(w.CopyOn(m, *c)->characterScore->BeadCount(), 15);
        EXPECT_EQ(w.CopyOn(m, *a)->characterScore->AssistCount(), 1);
        EXPECT_EQ(w.CopyOn(m, *a)->characterScore->KillCount(), 0);
        EXPECT_EQ(w.CopyOn(m, *b)->characterScore->DieCount(), 1);
        auto* teams = TeamController::Instance(w.machine(m));
        EXPECT_EQ(teams->Team1Score(), 125);  // the kill and the assist
        EXPECT_EQ(teams->Team2Score(), 0);

        const auto& lines = w.Feed(m).lines;
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].killerName, "player2");
        EXPECT_EQ(lines[0].victimName, "player1");
        EXPECT_EQ(lines[0].killerIsMine, m == 2);
        EXPECT_EQ(lines[0].victimIsMine, m == 1);
        EXPECT_EQ(lines[0].killerIsAlly, m != 1);
        EXPECT_EQ(lines[0].victimIsAlly, m == 1);
    }
    ASSERT_EQ(w.Feed(1).announcements.size(), 1u);
    EXPECT_EQ(w.Feed(1).announcements[0].name, "player2");
    EXPECT_TRUE(w.Feed(1).announcements[0].isMine);
    ASSERT_EQ(w.Feed(2).announcements.size(), 1u);
    EXPECT_EQ(w.Feed(2).announcements[0].name, "player1");
    EXPECT_FALSE(w.Feed(2).announcements[0].isMine);
    EXPECT_TRUE(w.Feed(0).announcements.empty());
}

TEST(KillScenario, ATeamMatesKillAndAnOldHitEarnNothing) {
    CharacterWorld w{{.machines = 2, .mode = GameplayModeType::TEAM_DEATHMATCH}};
    CharacterState* a = w.Spawn(0, 0, {0, 0, 0});     // TEAM_1
    CharacterState* bot = w.Spawn(0, 1, {2, 0, 0});   // TEAM_2
    CharacterState* bot2 = w.Spawn(0, 2, {4, 0, 0});  // TEAM_1
    w.StepSeconds(0.3);
    CharacterState* b = w.Spawn(1, 0, {6, 0, 0});  // TEAM_2
    w.StepSeconds(1.5);
    ASSERT_EQ(bot2->GetComponent<CharacterTeam>()->Team(), CharacterTeamType::TEAM_1);
    // Bot 2 kills its team mate, machine 0's hero: no credit.
    a->characterHealth->ReceiveAttack(w.member(0), 2, 500, AttackMethod::DEFAULT, vec3::zero);
    // B hits bot 1; bot 2 kills it more than 5 s later: the kill counts, B's old hit does not.
    w.CopyOn(1, *bot)->characterHealth->ReceiveAttack(w.member(1), 0, 10, AttackMethod::DEFAULT,
                                                      vec3::zero);
    w.StepSeconds(5.5);
    bot->characterHealth->ReceiveAttack(w.member(0), 2, 500, AttackMethod::DEFAULT, vec3::zero);
    w.StepSeconds(0.5);
    for (int m = 0; m < 2; ++m) {
        EXPECT_EQ(w.CopyOn(m, *bot2)->characterScore->KillCount(), 1) << m;
        EXPECT_EQ(w.CopyOn(m, *b)->characterScore->AssistCount(), 0) << m;
        EXPECT_EQ(TeamController::Instance(w.machine(m))->Team1Score(), 100) << m;
    }
}

}  // namespace
}  // namespace quillet
