#include <gtest/gtest.h>

#include "MatchTestSupport.h"
#include "game/GameComponents.h"
#include "game/backend/ServerNetworkManager.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterName.h"
#include "game/character/CharacterScore.h"
#include "game/character/CharacterState.h"
#include "game/flow/PlayerInfoManager.h"
#include "game/flow/RealtimeNetworkManager.h"
#include "game/hud/KillFeed.h"
#include "game/match/CharacterTeam.h"
#include "game/match/ScoreBoardController.h"
#include "game/match/TeamController.h"
#include "game/match/TimeController.h"

namespace quillet {
namespace {

struct MatchFlow : testing::Test, test::MatchWorld {};

TEST_F(MatchFlow, TwoMachinesPlayAShortMatchFromSpawnToTheLobby) {
    Build(2, GameplayModeType::F4A_DEATHMATCH);
    Enter(0);
    ASSERT_TRUE(world->StepUntil([&] { return MapLoaded(0) && world->room(0).inRoom(); }, 10));
    Shorten(0, 40);
    Enter(1);
    ASSERT_TRUE(world->StepUntil([&] { return MapLoaded(1) && world->room(1).inRoom(); }, 10));
    Shorten(1, 40);
    EXPECT_EQ(world->room(0).roomName(), world->room(1).roomName());  // found by the filter

    // Bots fill the room up to capacity minus the members (the periodic check adds the last ones).
    ASSERT_TRUE(world->StepUntil(
        [&] { return Characters(0).size() == 8 && Characters(1).size() == 8; }, 30));
    for (int i = 0; i < 2; ++i) {
        auto* timer = TimeController::Instance(world->machine(i));
        EXPECT_EQ(timer->timerMode, TimerModeType::FIGHTING);
        int heroes = 0, bots = 0;
        for (CharacterState* c : Characters(i)) (c->characterID == 0 ? heroes : bots)++;
        EXPECT_EQ(heroes, 2);
        EXPECT_EQ(bots, 6);
        EXPECT_TRUE(ScoreBoardController::Instance(world->machine(i))->isGameStarted);
    }
    // The master's bots belong to the master on every machine.
    RoomMember master = world->room(1).masterClient();
    for (CharacterState* c : Characters(1)) {
        if (c->characterID != 0) {
            EXPECT_EQ(c->OwnerPlayer().id(), master.id());
        }
    }

    // The fight ends after its length; the room closes to joiners before that.
    ASSERT_TRUE(world->StepUntil(
        [&] {
            return TimeController::Instance(world->machine(1))->timerMode == TimerModeType::ENDING;
        },
        60));
    EXPECT_FALSE(world->room(1).roomIsOpen());
    auto* info = PlayerInfoManager::Instance(world->machine(1));
    ASSERT_TRUE(info->lastBattleResult.has_value());
    EXPECT_EQ(info->lastBattleResult->size(), 8u);
    EXPECT_EQ(info->lastBattleGameplayMode, GameplayModeType::F4A_DEATHMATCH);

    // Ten seconds later every member disconnects and goes back to the lobby.
    ASSERT_TRUE(world->StepUntil(
        [&] {
            return world->machine(0).scenes().activeSceneName() == "Outgame" &&
                   world->machine(1).scenes().activeSceneName() == "Outgame";
        },
        20));
    EXPECT_FALSE(world->room(0).isConnected());
    EXPECT_FALSE(world->room(1).isConnected());
}

TEST_F(MatchFlow, AKillIsSeenAlikeOnEveryMember) {
    Build(3, GameplayModeType::TEAM_DEATHMATCH);
    for (int i = 0; i < 3; ++i) {
        Enter(i);
        ASSERT_TRUE(world->StepUntil([&] { return MapLoaded(i) && world->room(i).inRoom(); }, 10));
    }
    ASSERT_TRUE(world->StepUntil([&] { return Characters(0).size() == 8; }, 30));
    // A quiet room: the bots stand still, so the only blow is the one below.
    for (int i = 0; i < 3; ++i)
        for (CharacterAI* ai : world->machine(i).scenes().FindObjectsOfType<CharacterAI>())
            ai->setEnabled(false);

    Machine& m0 = world->machine(0);
    RoomMember victimOwner = world->room(0).FindMember(world->room(2).localMember().id());
    CharacterState* victim =
        CharacterState::GetCharacterWithPlayerAndCharacterId(m0, victimOwner, 0);
    CharacterState* killer =
        CharacterState::GetCharacterWithPlayerAndCharacterId(m0, world->room(0).localMember(), 0);
    ASSERT_TRUE(victim && killer);
    // The bots may have fought before they were stopped: wait for both heroes to play, past the
    // shield.
    ASSERT_TRUE(world->StepUntil(
        [&] {
            return victim->CurrentState() == CharacterStateType::ALIVE &&
                   killer->CurrentState() == CharacterStateType::ALIVE;
        },
        15));
    world->StepSeconds(1.5);

    // What every member shows before the blow.
    struct Before {
        size_t lines;
        int deaths, kills, teamScore;
    };
    auto teamOf = [](CharacterState* c) { return c->GetComponent<CharacterTeam>()->Team(); };
    bool sameTeam = teamOf(victim) == teamOf(killer);
    auto heroes = [&](int i) {
        Machine& m = world->machine(i);
        RoomService& r = world->room(i);
        return std::pair{CharacterState::GetCharacterWithPlayerAndCharacterId(
                             m, r.FindMember(world->room(2).localMember().id()), 0),
                         CharacterState::GetCharacterWithPlayerAndCharacterId(
                             m, r.FindMember(world->room(0).localMember().id()), 0)};
    };
    std::vector<Before> before;
    for (int i = 0; i < 3; ++i) {
        auto [v, k] = heroes(i);
        ASSERT_TRUE(v && k) << i;
        before.push_back({world->machine(i).Instance<KillFeed>()->lines.size(),
                          v->GetComponent<CharacterScore>()->DieCount(),
                          k->GetComponent<CharacterScore>()->KillCount(),
                          TeamController::Instance(world->machine(i))->ScoreOf(teamOf(k))});
    }

    // Machine 0's hero hits machine 2's hero for more than its HP (even at a tenth, off screen).
    victim->GetComponent<CharacterHealth>()->ReceiveAttack(world->room(0).localMember(), 0, 5000,
                                                           AttackMethod::DEFAULT, Vec3(0));
    world->StepSeconds(0.5);

    for (int i = 0; i < 3; ++i) {
        auto [v, k] = heroes(i);
        ASSERT_TRUE(v && k) << i;
        const Before& b = before[static_cast<size_t>(i)];
        EXPECT_EQ(v->GetComponent<CharacterHealth>()->Hp(), 0) << i;
        EXPECT_EQ(v->CurrentState(), CharacterStateType::DYING) << i;
        EXPECT_EQ(v->GetComponent<CharacterScore>()->DieCount(), b.deaths + 1) << i;
        auto* feed = world->machine(i).Instance<KillFeed>();
        ASSERT_EQ(feed->lines.size(), b.lines + 1) << i;
        EXPECT_EQ(feed->lines.back().victimName, v->GetComponent<CharacterName>()->NickName()) << i;
        int teamScore = TeamController::Instance(world->machine(i))->ScoreOf(teamOf(k));
        if (sameTeam) {
            EXPECT_EQ(k->GetComponent<CharacterScore>()->KillCount(), b.kills) << i;
        } else {
            EXPECT_EQ(k->GetComponent<CharacterScore>()->KillCount(), b.kills + 1) << i;
            EXPECT_GE(teamScore, b.teamScore + 100) << i;  // the kill's 100, and any assist's 25
        }
    }
    // 5.5 s after the blow the victim plays again.
    world->StepSeconds(4.9);
    EXPECT_NE(victim->CurrentState(), CharacterStateType::ALIVE);
    world->StepSeconds(0.4);
    EXPECT_EQ(victim->CurrentState(), CharacterStateType::ALIVE);
}

}  // namespace
}  // namespace quillet
