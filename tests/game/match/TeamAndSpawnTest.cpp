/*
 * Plays whole matches on one or two simulated machines and checks who fills the seats: how
 * characters are split into teams, how bots give way to people and return, and how spawn points
 * rotate. A test builds the world, lets machine 0 enter first, then steps simulated time until the
 * characters it needs exist. Controllers are fetched per machine, so a test can act on one machine
 * and read the effect on the other. Eight seats tie the numbers together: one person leaves seven
 * for bots, two people leave six.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "MatchTestSupport.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterHealth.h"
#include "game/match/CharacterTeam.h"
#include "game/match/SpawnController.h"
#include "game/match/TeamController.h"
#include "services/room/NetworkView.h"

namespace quillet {
namespace {

struct TeamAndSpawn : testing::Test, test::MatchWorld {
    /// Characters by creation (view id) order.
    std::vector<CharacterState*> ByViewId(int i) {
        // Sorts a list of its own, so the result is a snapshot: characters created or destroyed
        // after the call do not show up in it.
        auto list = Characters(i);
        std::sort(list.begin(), list.end(), [](CharacterState* a, CharacterState* b) {
            return a->GetComponent<NetworkView>()->viewId < b->GetComponent<NetworkView>()->viewId;
        });
        return list;
    }
    static CharacterTeamType TeamOf(CharacterState* c) {
        return c->GetComponent<CharacterTeam>()->Team();
    }
    int BotCount(int i) {
        int n = 0;
        // A person's character has characterID 0, so each nonzero id adds one.
        for (CharacterState* c : Characters(i)) n += c->characterID != 0;
        return n;
    }
};

TEST_F(TeamAndSpawn, TeamsAlternateAndAFullUnevenRoomIsRebalanced) {
    Build(1, GameplayModeType::TEAM_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    ASSERT_TRUE(world->StepUntil([&] { return Characters(0).size() == 8; }, 30));
    auto all = ByViewId(0);
    const CharacterTeamType expected[] = {CharacterTeamType::TEAM_1, CharacterTeamType::TEAM_2,
                                          CharacterTeamType::TEAM_1, CharacterTeamType::TEAM_2,
                                          CharacterTeamType::TEAM_1};
    // The five checked here hold three of TEAM_1 and two of TEAM_2. The last three are not pinned
    // one by one; the total of 4 below means exactly one of them is in TEAM_1.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(TeamOf(all[static_cast<size_t>(i)]), expected[i]) << i;
    int first = 0;
    for (CharacterState* c : all) first += TeamOf(c) == CharacterTeamType::TEAM_1;
    EXPECT_EQ(first, 4);

    // Force 5 to 3: the most recently created of the larger side moves over.
    for (size_t i = 0; i < all.size(); ++i)
        all[i]->GetComponent<CharacterTeam>()->SetTeam(i < 5 ? CharacterTeamType::TEAM_1
                                                             : CharacterTeamType::TEAM_2);
    // Called directly and checked without a step, so the move has to be done when AssignTeam
    // returns. One move turns 5 to 3 into 4 to 4.
    TeamController::Instance(world->machine(0))->AssignTeam();
    EXPECT_EQ(TeamOf(all[4]), CharacterTeamType::TEAM_2);
    first = 0;
    for (CharacterState* c : all) first += TeamOf(c) == CharacterTeamType::TEAM_1;
    EXPECT_EQ(first, 4);
}

TEST_F(TeamAndSpawn, FreeForAllHasNoTeams) {
    Build(1, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    // Gives bots a second to appear but does not wait for a full room; the loop checks whoever is
    // there.
    world->StepSeconds(1);
    for (CharacterState* c : Characters(0)) EXPECT_EQ(TeamOf(c), CharacterTeamType::NONE);
    EXPECT_EQ(TeamController::Instance(world->machine(0))->Team1Score(), 0);
}

TEST_F(TeamAndSpawn, BotsMakeRoomForJoinersAndComeBackWhenTheyLeave) {
    Build(2, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    ASSERT_TRUE(world->StepUntil([&] { return BotCount(0) == 7; }, 40));
    ASSERT_TRUE(EnterAndWait(1));
    // Both machines are asked, because the bot that gives up its seat on machine 0 must vanish
    // from machine 1 too.
    ASSERT_TRUE(world->StepUntil([&] { return BotCount(0) == 6 && BotCount(1) == 6; }, 20));
    EXPECT_EQ(Characters(1).size(), 8u);

    // A free seat takes the smallest id not in use.
    SpawnController* spawner = SpawnController::Instance(world->machine(0));
    CharacterState* bot3 = nullptr;
    for (CharacterState* c : Characters(0))
        if (c->characterID == 3) bot3 = c;
    ASSERT_NE(bot3, nullptr);
    spawner->DestroyAICharacter(bot3->gameObject());
    // The ids in use are read after this step, once the destroyed bot has had time to leave the
    // character list.
    world->Step();
    // Fetches the list afresh on each call, since the same question is asked before and after the
    // refill.
    auto inUse = [&](int id) {
        auto list = Characters(0);
        return std::any_of(list.begin(), list.end(),
                           [id](CharacterState* c) { return c->characterID == id; });
    };
    // Counting starts at 1 because 0 marks a person. The answer need not be 3: a bot has already
    // left for the second player, and if its id was 1 or 2, that one is expected instead.
    int smallestFree = 1;
    while (inUse(smallestFree)) ++smallestFree;
    spawner->CheckRespawnableAICharacters(false);
    EXPECT_TRUE(inUse(smallestFree)) << smallestFree;

    world->room(1).Disconnect();
    ASSERT_TRUE(world->StepUntil([&] { return BotCount(0) == 7; }, 20));
}

TEST_F(TeamAndSpawn, ADroppedMastersBotsAreReplacedAndItsHeroWaitsOutOfReachForItsReturn) {
    Build(2, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    ASSERT_TRUE(EnterAndWait(1));
    ASSERT_TRUE(world->StepUntil([&] { return BotCount(0) == 6 && BotCount(1) == 6; }, 30));
    RoomClient& master = world->room(0);
    RoomClient& other = world->room(1);
    ASSERT_TRUE(master.isMasterClient());
    ASSERT_EQ(master.connection().rejoinSeconds(), 30) << "the game's rooms keep places";
    // Kept by value before the link is cut, as the same id is used to find the hero on both
    // machines during the absence and after the return.
    const int32_t dropped = master.localMember().id();
    // Matches by owning member instead of isMine(), so the hero can be found on the other machine
    // as well. Gives nullptr when that member has no hero there.
    auto heroOf = [&](int i, int32_t member) -> CharacterState* {
        for (CharacterState* c : Characters(i))
            if (!c->IsBot() && c->OwnerPlayer().id() == member) return c;
        return nullptr;
    };
    auto botsOf = [&](int i, int32_t member) {
        int n = 0;
        for (CharacterState* c : Characters(i)) n += c->IsBot() && c->OwnerPlayer().id() == member;
        return n;
    };

    // Its hero is dying when the link goes: the rest of the way (dead, respawn) would fall in the
    // cut. Cut longer than the link's timeout, shorter than the room keeps the place.
    heroOf(0, dropped)->ChangeState(CharacterStateType::DYING);
    world->Step(2);
    // The state must have reached the other machine before the cut, or the later return to ALIVE
    // would prove nothing.
    ASSERT_EQ(heroOf(1, dropped)->CurrentState(), CharacterStateType::DYING);
    world->Cut(0, 12);
    // The limit of 10 s is shorter than the 12 s cut, so the hand-over has to happen while the old
    // master is still unreachable.
    ASSERT_TRUE(world->StepUntil([&] { return other.isMasterClient(); }, 10));
    CharacterState* away = heroOf(1, dropped);
    ASSERT_NE(away, nullptr) << "the hero stays";
    EXPECT_TRUE(away->IsAway());
    EXPECT_TRUE(master.rejoining());
    EXPECT_FALSE(master.isMasterClient()) << "nobody acts as master while cut off";
    const int hp = away->GetComponent<CharacterHealth>()->Hp();
    // Bots belong to the master: the dropped one's go at once, the new master's fill follows.
    world->Step(2);
    EXPECT_EQ(botsOf(1, dropped), 0);
    // Six and not seven: the away hero keeps its seat, so 6 bots, 1 away hero and the new master's
    // hero make 8.
    ASSERT_TRUE(world->StepUntil([&] { return botsOf(1, other.localMember().id()) == 6; }, 10));
    // Nothing aims at the away hero, even standing right where it is.
    CharacterState* seeker = nullptr;
    for (CharacterState* c : Characters(1))
        if (c->IsBot()) seeker = c;
    ASSERT_NE(seeker, nullptr);
    auto choice = CharacterAI::FindNearestReachableEnemy(world->machine(1), *seeker,
                                                         away->transform().position(), 0.5f);
    // Finding no target at all passes too; what matters is that the away hero is not the one
    // chosen.
    EXPECT_NE(choice.target, away);
    EXPECT_EQ(away->GetComponent<CharacterHealth>()->Hp(), hp);

    // Back: the same member, the hero resumed where it was, no bot of its own any more.
    ASSERT_TRUE(world->StepUntil([&] { return !master.rejoining(); }, 15));
    world->StepSeconds(1);
    ASSERT_TRUE(master.inRoom());
    EXPECT_EQ(master.localMember().id(), dropped);
    EXPECT_FALSE(master.isMasterClient()) << "the master role does not come back";
    // Looked up again by member id, so the check does not depend on the hero being the same object
    // as before the return.
    EXPECT_FALSE(heroOf(1, dropped)->IsAway());
    ASSERT_NE(heroOf(0, dropped), nullptr);
    EXPECT_EQ(master.localMember().characterObject(), &heroOf(0, dropped)->gameObject());
    EXPECT_EQ(botsOf(0, dropped), 0);
    std::vector<int32_t> seen0, seen1;
    for (CharacterState* c : ByViewId(0)) seen0.push_back(c->GetComponent<NetworkView>()->viewId);
    for (CharacterState* c : ByViewId(1)) seen1.push_back(c->GetComponent<NetworkView>()->viewId);
    // Both lists are sorted by view id, so comparing the vectors compares the sets. The 8 are two
    // heroes and six bots.
    EXPECT_EQ(seen0, seen1) << "both machines hold the same characters";
    EXPECT_EQ(seen0.size(), 8u);
    // The dying hero finished its way back once its writes could reach the others again.
    EXPECT_TRUE(world->StepUntil(
        [&] { return heroOf(1, dropped)->CurrentState() == CharacterStateType::ALIVE; }, 10));
    EXPECT_EQ(heroOf(0, dropped)->CurrentState(), CharacterStateType::ALIVE);
}

TEST_F(TeamAndSpawn, SpawnPointsAreUsedRoundRobin) {
    Build(1, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    SpawnController* spawner = SpawnController::Instance(world->machine(0));
    // Clears the marks left by characters already spawned, so the two remaining points start out
    // equal.
    for (auto& p : spawner->characterPositions) p.usedTime = 0;
    spawner->characterPositions.resize(2);
    GameObject* a = spawner->ChooseSpawnPoint();
    GameObject* b = spawner->ChooseSpawnPoint();
    EXPECT_NE(a, b);
    // With two points the third choice comes back to the first. No step runs between the three
    // calls.
    EXPECT_EQ(spawner->ChooseSpawnPoint(), a);
}

TEST_F(TeamAndSpawn, NoBotComesOrGoesWhileTheMatchEnds) {
    Build(1, GameplayModeType::F4A_DEATHMATCH);
    ASSERT_TRUE(EnterAndWait(0));
    ASSERT_TRUE(world->StepUntil([&] { return BotCount(0) == 7; }, 40));
    // Machine 0 is alone in the room and therefore master, which SetTimer needs to take effect.
    TimeController::Instance(world->machine(0))->SetTimer(TimerModeType::ENDING);
    world->Step();
    SpawnController* spawner = SpawnController::Instance(world->machine(0));
    CharacterState* bot = nullptr;
    for (CharacterState* c : Characters(0))
        if (c->characterID != 0) bot = c;
    spawner->DestroyAICharacter(bot->gameObject());
    world->Step();
    spawner->CheckRespawnableAICharacters(false);
    world->Step();
    // Seven bots less the destroyed one. The same direct call fills a free seat during a fight, so
    // a count of 7 here would mean the ending was ignored.
    EXPECT_EQ(BotCount(0), 6);
}

}  // namespace
}  // namespace quillet
