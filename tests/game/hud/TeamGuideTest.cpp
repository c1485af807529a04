/*
 * Checks the marks that tell the player who is an ally, who is an enemy and which ally is
 * shooting. Each test starts a one-machine match of eight characters with their AI off, changes a
 * team or sets an animation trigger, steps the world and reads the guide component of the
 * characters concerned. Play has to come first, since the lookups need its world.
 */
#include <gtest/gtest.h>

#include "MatchTestSupport.h"
#include "game/character/CharacterAI.h"
#include "game/character/CharacterAnimation.h"
#include "game/hud/FollowingHUDTeamGuideLine.h"
#include "game/match/CharacterTeam.h"

namespace quillet {
namespace {

struct TeamGuide : testing::Test, test::MatchWorld {
    Machine& m() { return world->machine(0); }

    void Play(GameplayModeType mode) {
        Build(1, mode);
        ASSERT_TRUE(EnterAndWait(0));
        ASSERT_TRUE(world->StepUntil([&] { return Characters(0).size() == 8; }, 30));
        for (CharacterAI* ai : m().scenes().FindObjectsOfType<CharacterAI>()) ai->setEnabled(false);
        world->StepSeconds(0.5);
    }
    CharacterState* Character(int id) {
        return CharacterState::GetCharacterWithPlayerAndCharacterId(
            m(), world->room(0).localMember(), id);
    }
    static FollowingHUDTeamGuideLine& Guide(CharacterState* c) {
        return *c->GetComponent<FollowingHUDTeamGuideLine>();
    }
    /// Which characters show the ally mark, by id; each shows exactly one of the two marks.
    std::vector<bool> Allies() {
        std::vector<bool> out;
        for (int id = 0; id < 8; ++id) {
            FollowingHUDTeamGuideLine& g = Guide(Character(id));
            // For two bools "not equal" is an exclusive or, so showing both marks fails as well as
            // showing none.
            EXPECT_NE(g.allyShown(), g.enemyShown()) << id;
            out.push_back(g.allyShown());
        }
        return out;
    }
};

TEST_F(TeamGuide, AFreeForAllMarksOnlyTheOwnCharacterAsAnAlly) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    EXPECT_EQ(Allies(), (std::vector<bool>{true, false, false, false, false, false, false, false}));
}

TEST_F(TeamGuide, ATeamMatchMarksTeamMatesAndFollowsATeamChange) {
    Play(GameplayModeType::TEAM_DEATHMATCH);
    CharacterTeamType mine = Character(0)->GetComponent<CharacterTeam>()->Team();
    std::vector<bool> expected;
    // The own character is compared with itself too, so entry 0 is true and the count of four
    // includes it.
    for (int id = 0; id < 8; ++id)
        expected.push_back(Character(id)->GetComponent<CharacterTeam>()->Team() == mine);
    EXPECT_EQ(Allies(), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), true), 4);

    // Decided again every frame: a bot moved to the other side changes its mark.
    int moved = 1;
    while (expected[moved]) ++moved;
    // The search starts past the own character and must end, because four of the eight entries are
    // false.
    Character(moved)->GetComponent<CharacterTeam>()->SetTeam(mine);
    world->Step();
    world->Step();
    EXPECT_TRUE(Guide(Character(moved)).allyShown());
}

TEST_F(TeamGuide, AnAllysShotShowsTheShootingMarkForAWhileAndAnEnemysNever) {
    Play(GameplayModeType::F4A_DEATHMATCH);
    CharacterState* own = Character(0);
    CharacterState* enemy = Character(1);
    EXPECT_FALSE(Guide(own).shootingShown());
    // Both triggers are set in the same frame, so the different outcome can only come from whose
    // side the character is on.
    own->characterAnimation->SetTrigger("Fire");
    enemy->characterAnimation->SetTrigger("Fire");
    world->Step();
    EXPECT_TRUE(Guide(own).shootingShown());
    EXPECT_FALSE(Guide(enemy).shootingShown());
    // The wait is taken from the component's own duration plus a small margin, so retuning that
    // duration does not break the test.
    world->StepSeconds(Guide(own).shootingTime + 0.1);
    EXPECT_FALSE(Guide(own).shootingShown());
}

}  // namespace
}  // namespace quillet
