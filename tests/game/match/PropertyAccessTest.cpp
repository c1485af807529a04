/*
 * Checks the helpers that keep per-character values such as score, health and team in the owning
 * member's property table. Two machines share a room: values are written through one member and
 * read either on the same machine at once or on the other after a short wait. The tests also cover
 * what a reader gets when an entry, or the member itself, is missing or holds the wrong type.
 */
#include <gtest/gtest.h>

#include "MatchTestSupport.h"
#include "game/match/HPExtensions.h"
#include "game/match/MatchTypes.h"
#include "game/match/ScoreExtensions.h"
#include "game/match/StateExtensions.h"
#include "game/match/TeamExtension.h"

namespace quillet {
namespace {

struct PropertyAccess : testing::Test {
    std::unique_ptr<test::TestWorld> world;
    void SetUp() override {
        test::TestWorld::Options o;
        o.machines = 2;
        world = std::make_unique<test::TestWorld>(o);
        test::MeetInOneRoom(*world);
        // MeetInOneRoom does not report a failed join, so it is checked here before a test relies
        // on it.
        ASSERT_TRUE(world->room(1).inRoom());
    }
    // Machine 0 creates the room, which makes its local member the master.
    RoomMember Master() { return world->room(0).localMember(); }
};

TEST_F(PropertyAccess, EntriesLiveUnderBaseNamePlusCharacterIdInTheOwnersTable) {
    ScoreExtensions::SetKillCount(Master(), 3, 4);
    ScoreExtensions::SetKillCount(Master(), 0, 1);
    EXPECT_NE(Master().properties().Find("score_kill3"), nullptr);
    EXPECT_NE(Master().properties().Find("score_kill0"), nullptr);
    world->StepSeconds(0.2);
    RoomMember seen = world->room(1).FindMember(Master().id());
    EXPECT_EQ(ScoreExtensions::GetKillCount(seen, 3), 4);
    EXPECT_EQ(ScoreExtensions::GetKillCount(seen, 0), 1);
    // Similar keys stay apart.
    ScoreExtensions::SetScore(Master(), 1, 10);
    ScoreExtensions::SetBeadCount(Master(), 1, 20);
    // No step is needed here, as a member's own writes can be read back immediately.
    EXPECT_EQ(ScoreExtensions::GetScore(Master(), 1), 10);
    EXPECT_EQ(ScoreExtensions::GetBeadCount(Master(), 1), 20);
}

TEST_F(PropertyAccess, MissingEntriesAndAbsentMembersReadTheirDefaults) {
    RoomMember m = Master();
    EXPECT_EQ(StateExtensions::GetState(m, 5), CharacterStateType::RESPAWNED);
    EXPECT_EQ(ScoreExtensions::GetElo(m, 5), 1500);
    EXPECT_EQ(HPExtensions::GetHP(m, 5), 0);
    EXPECT_EQ(TeamExtension::GetTeam(m, 5), CharacterTeamType::NONE);
    // A default-constructed member belongs to no room. Writes to it are dropped and reads give the
    // default, without throwing.
    RoomMember absent;
    HPExtensions::SetHP(absent, 0, 50);  // nothing happens
    EXPECT_EQ(HPExtensions::GetHP(absent, 0), 0);
    EXPECT_EQ(ScoreExtensions::GetElo(absent, 0), 1500);
    // Member id times 100 plus character id: 3 and 2 give 302.
    EXPECT_EQ(CharacterKey(3, 2), 302);
    EXPECT_EQ(CharacterKey(12, 0), 1200);
}

TEST_F(PropertyAccess, AWrongTypeFromAnotherMemberReadsAsTheDefaultAndOursIsAnError) {
    RoomMember other = world->room(1).localMember();
    // Health is read as an integer, so this float has the wrong type.
    other.SetProperties({{"hp0", room::Value(12.5f)}});
    world->StepSeconds(0.2);
    RoomMember seen = world->room(0).FindMember(other.id());
    EXPECT_EQ(HPExtensions::GetHP(seen, 0), 0);
    // Reading a second time shows that the bad entry is logged once, not on each read.
    EXPECT_EQ(HPExtensions::GetHP(seen, 0), 0);
    EXPECT_EQ(world->machine(0).log().Count("\"hp0\" holds float"), 1u);  // logged once
    // On the writer's own table it is the game's own mistake.
    EXPECT_THROW(HPExtensions::GetHP(other, 0), PropertyTypeError);
}

}  // namespace
}  // namespace quillet
