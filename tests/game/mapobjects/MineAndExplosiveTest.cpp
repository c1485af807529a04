/*
 * Tests mines and explosive props across several machines that share a room. Mines are planted by
 * Plant, which also counts explosions for each planter, and are set off by moving characters onto
 * them or by exceeding the limit. Props come from the master's spawner and are detonated by remote
 * request or by a grenade. Since results have to travel between machines, the tests step until a
 * state is reached, or for a fixed time when they check that nothing more happens.
 */
#include <gtest/gtest.h>

#include "MapObjectWorld.h"
#include "game/character/CharacterHealth.h"
#include "game/combat/Explosive.h"
#include "game/combat/Mine.h"
#include "game/combat/WeaponPhysics.h"
#include "game/match/CharacterTeam.h"
#include "game/match/PlayerPropertyKeys.h"
#include "game/match/TeamExtension.h"
#include "services/room/NetworkView.h"

namespace quillet {
namespace {

/// Until the character is alive and its spawn shield is down.
bool Fighting(MapObjectWorld& w, CharacterState& c) {
    // Steps the whole world by at least 1.2 seconds on each call, for all characters at once, even
    // if this one did not come alive in time.
    bool alive = w.StepUntil([&] { return c.CurrentState() == CharacterStateType::ALIVE; }, 5);
    w.StepSeconds(1.2);
    return alive && !c.characterHealth->isShielded;
}

// Plants a mine from machine i. Planter ID and team travel as instantiation data in that order, so
// the other machines get them too; the team is passed in, not read from a character. The
// explosions array must be larger than characterId and outlive the mine, because the handler keeps
// a bare pointer to it.
Mine* Plant(MapObjectWorld& w, int i, int characterId, const Vec3& at, int explosions[],
            CharacterTeamType team = CharacterTeamType::NONE) {
    GameObject* o = w.room(i).Instantiate(
        "Mine", at, kIdentity, 0,
        {room::Value(int32_t{characterId}), room::Value(static_cast<int32_t>(team))});
    EXPECT_NE(o, nullptr);
    Mine* mine = o->GetComponent<Mine>();
    // Set on the planting machine's mine only, so an explosion is counted once and not again for
    // each machine's copy.
    mine->DieEvent = [explosions, characterId](const Vec3&) { ++explosions[characterId]; };
    return mine;
}

TEST(MineTest, PlanterWalksOverItsOwnMineAndAnEnemyDoesNot) {
    MapObjectWorld w(MapObjectWorld::Machines(2));
    CharacterState* planter = w.Spawn(0, 0, {0, 0, 0});
    CharacterState* enemy = w.Spawn(1, 0, {0, 0, 8});
    int explosions[8] = {};
    Mine* mine = Plant(w, 0, 0, {4, 0, 0}, explosions);
    // Three frames let the mine reach machine 1, where its copy is checked next.
    w.Step(3);
    EXPECT_TRUE(mine->GuideShown()) << "the planter sees its mine";
    ASSERT_EQ(w.All<Mine>(1).size(), 1u);
    EXPECT_FALSE(w.All<Mine>(1)[0]->GuideShown()) << "nobody else does in the free-for-all";

    w.Place(*planter, {4, 0, 0});
    // Half a second of standing on the mine would be long enough to set it off if the planter were
    // not exempt.
    w.StepSeconds(0.5);
    EXPECT_FALSE(mine->isTouched);
    EXPECT_EQ(explosions[0], 0);

    // The enemy is moved on its own machine 1, while the mine belongs to machine 0, so the touch
    // has to take effect across the room.
    w.Place(*enemy, {4, 0, 0.5f});
    ASSERT_TRUE(w.StepUntil([&] { return w.All<Mine>(0).empty(); }, 2));
    EXPECT_EQ(explosions[0], 1) << "raised once";
    EXPECT_TRUE(w.StepUntil([&] { return w.All<Mine>(1).empty(); }, 2)) << "gone everywhere";
}

TEST(MineTest, TeamMatesPassAndSeeTheMarkerWhichFollowsTeamChanges) {
    MapObjectWorld w(MapObjectWorld::Machines(3));
    CharacterState* planter = w.Spawn(0, 0, {0, 0, 0});
    CharacterState* mate = w.Spawn(1, 0, {0, 0, 8});
    CharacterState* enemy = w.Spawn(2, 0, {0, 0, -8});
    auto setTeam = [&](CharacterState* c, CharacterTeamType t) {
        c->GetComponent<CharacterTeam>()->SetTeam(t);
    };
    setTeam(planter, CharacterTeamType::TEAM_1);
    setTeam(mate, CharacterTeamType::TEAM_1);
    setTeam(enemy, CharacterTeamType::TEAM_2);
    // Each of the three machines must know the team of each of the three members, nine lookups in
    // all. Without this wait a mine could be judged by a team that has not arrived yet.
    auto teamsKnownEverywhere = [&] {
        for (int i = 0; i < 3; ++i)
            for (auto [j, team] : {std::pair{0, CharacterTeamType::TEAM_1},
                                   {1, CharacterTeamType::TEAM_1},
                                   {2, CharacterTeamType::TEAM_2}})
                if (TeamExtension::GetTeam(w.room(i).FindMember(w.member(j).id()), 0) != team)
                    return false;
        return true;
    };
    ASSERT_TRUE(w.StepUntil(teamsKnownEverywhere, 2));
    int explosions[8] = {};
    Plant(w, 0, 0, {4, 0, 0}, explosions, CharacterTeamType::TEAM_1);
    w.Step(3);
    // Looks the mine up afresh on each call; at(0) throws if it has gone, so a vanished mine
    // cannot pass as a hidden marker.
    auto shownOn = [&](int i) { return w.All<Mine>(i).at(0)->GuideShown(); };
    EXPECT_TRUE(shownOn(0));
    EXPECT_TRUE(shownOn(1)) << "a team-mate sees it";
    EXPECT_FALSE(shownOn(2)) << "an enemy does not";

    w.Place(*mate, {4, 0, 0});
    w.StepSeconds(0.5);
    EXPECT_EQ(explosions[0], 0) << "a team-mate walks over it";

    // Nobody moves here: the marker on machine 2 has to follow the team change alone, and go away
    // again when it is undone.
    setTeam(enemy, CharacterTeamType::TEAM_1);
    EXPECT_TRUE(w.StepUntil([&] { return shownOn(2); }, 0.2)) << "after the team change";
    setTeam(enemy, CharacterTeamType::TEAM_2);
    EXPECT_TRUE(w.StepUntil([&] { return !shownOn(2); }, 0.2));

    w.Place(*enemy, {4, 0, -0.5f});
    // The count comes from machine 0's mine, although the enemy that steps on it belongs to
    // machine 2.
    EXPECT_TRUE(w.StepUntil([&] { return explosions[0] == 1; }, 1));
}

// With 2 allowed and 3 planted, mines 0 and 2 stay and mine 1 goes off. With 1 allowed and 2
// planted, only the newest stays. With 2 allowed and 1 planted there is no surplus and nothing
// explodes.
TEST(MineTest, TheMineLimitSetsOffTheSurplusInPlantingOrder) {
    struct Case {
        int allowed;
        int planted;
        int expectedLeft;
    };
    for (Case c : {Case{1, 2, 1}, Case{2, 3, 2}, Case{2, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << "allowed " << c.allowed << ", planted " << c.planted);
        MapObjectWorld w(MapObjectWorld::Machines(1));
        int explosions[8] = {};
        // Refs are used because some mines are destroyed during the test; such a Ref then reads as
        // false, where a bare pointer would dangle.
        std::vector<Ref<Mine>> mines;
        for (int k = 0; k < c.planted; ++k) {
            // The mines stand 5 units apart, at x = 0, 5 and 10, all under planter ID 2.
            mines.emplace_back(Plant(w, 0, 2, {float(5 * k), 0, 30}, explosions));
            // Checked after each planting, so the surplus is at most one mine at a time and only
            // the last call can find it.
            mines.back()->CheckCount(2, c.allowed);
        }
        // Another planter's mine is never counted.
        Plant(w, 0, 3, {0, 0, 40}, explosions)->CheckCount(3, 1);
        w.StepSeconds(0.3);
        // The extra one is planter 3's mine, which must survive even though its own limit is 1.
        EXPECT_EQ(static_cast<int>(w.All<Mine>(0).size()), c.expectedLeft + 1);
        EXPECT_EQ(explosions[2], c.planted - c.expectedLeft);
        EXPECT_EQ(explosions[3], 0);
        // The first ones met in scene order are kept, and the newest.
        for (int k = 0; k < c.planted; ++k)
            EXPECT_EQ(static_cast<bool>(mines[size_t(k)]), k < c.allowed - 1 || k == c.planted - 1)
                << "mine " << k;
    }
}

TEST(ExplosiveTest, MasterCreatesPropsAndDetonationIsFirstRequestOnlyWithChain) {
    MapObjectWorld w(MapObjectWorld::Machines(2));
    // Waiting on machine 1, which is not the master, shows that the props have also come through
    // the room.
    ASSERT_TRUE(w.StepUntil([&] { return w.All<Explosive>(1).size() == 3; }, 3));
    CharacterState* attacker = w.Spawn(1, 0, {0, 0, 10});
    CharacterState* victim = w.Spawn(0, 0, {8.5f, 0, 0});  // 1.5 m from A, 4 m from B
    ASSERT_TRUE(Fighting(w, *victim));

    // Finds a prop by its identifier, which is the same on each machine, and gives null once it is
    // gone. It is looked up anew each time because props are destroyed and created again during
    // the test.
    auto prop = [&](int i, int id) -> Explosive* {
        for (Explosive* e : w.All<Explosive>(i))
            if (e->Identifier() == id) return e;
        return nullptr;
    };
    ASSERT_NE(prop(1, 0), nullptr);
    // Two hits on the same prop (a grenade overlapping it twice, and a second shooter).
    prop(1, 0)->Detonate(0);
    prop(1, 0)->Detonate(0);
    // The third request comes from the master's own machine, while the two above have to cross the
    // room. Together they must cause a single blast.
    prop(0, 0)->Detonate(0);
    ASSERT_TRUE(w.StepUntil([&] { return !prop(0, 0) && !prop(1, 0); }, 2));
    EXPECT_TRUE(w.StepUntil([&] { return !prop(0, 1) && !prop(1, 1); }, 1)) << "chain";
    EXPECT_NE(prop(0, 2), nullptr) << "the far prop stands";
    ASSERT_TRUE(w.StepUntil([&] { return victim->characterHealth->Hp() < 100; }, 1));
    // A repeated blast would need time to show, so the health is read only after another half
    // second.
    w.StepSeconds(0.5);
    // One blast takes 50 from 100. The chained prop is 4 m away and must add nothing, and a second
    // blast from the near one would leave 0.
    EXPECT_EQ(victim->characterHealth->Hp(), 50) << "one blast, once";
    EXPECT_EQ(w.CopyOn(1, *victim)->characterHealth->Hp(), 50);
    // The victim starts at x = 8.5 with the prop on its larger-x side, so being thrown away from
    // it lowers x.
    EXPECT_LT(victim->transform().position().x, 8.4f) << "thrown away from the prop";
    EXPECT_EQ(attacker->characterHealth->Hp(), 100);

    // Back after the spawner's period, on every machine.
    EXPECT_TRUE(w.StepUntil([&] { return prop(1, 0) && prop(1, 1); }, 3));
    // Exactly three: the two that blew up are back, and the far one that stayed was not created
    // twice.
    EXPECT_EQ(w.All<Explosive>(0).size(), 3u);
}

TEST(ExplosiveTest, GrenadeAmongTeamMatesSparesThemButSetsOffThePropsChain) {
    MapObjectWorld w(MapObjectWorld::Machines(3));
    ASSERT_TRUE(w.StepUntil([&] { return w.All<Explosive>(1).size() == 3; }, 3));
    CharacterState* thrower = w.Spawn(1, 0, {10, 0, 10});
    CharacterState* mate = w.Spawn(2, 0, {8.5f, 0, 1.2f});
    CharacterState* enemy = w.Spawn(0, 0, {8.8f, 0, -1.2f});
    thrower->GetComponent<CharacterTeam>()->SetTeam(CharacterTeamType::TEAM_1);
    mate->GetComponent<CharacterTeam>()->SetTeam(CharacterTeamType::TEAM_1);
    enemy->GetComponent<CharacterTeam>()->SetTeam(CharacterTeamType::TEAM_2);
    for (CharacterState* c : {thrower, mate, enemy}) ASSERT_TRUE(Fighting(w, *c));

    // The argument true includes inactive children, so the grenade is found even when it is not
    // the weapon in hand.
    auto* grenade = thrower->gameObject().GetComponentInChildren<WeaponPhysics>(true);
    ASSERT_NE(grenade, nullptr);
    // Calls the explosion directly on the thrower's machine, so no throw or flight can shift the
    // spot.
    grenade->OnProjectileExplode({10, 0.5f, 0});
    ASSERT_TRUE(w.StepUntil([&] { return w.All<Explosive>(1).size() == 1; }, 2))
        << "the prop hit and its neighbour go";
    w.StepSeconds(0.5);
    EXPECT_EQ(w.All<Explosive>(0).at(0)->Identifier(), 2);
    EXPECT_EQ(mate->characterHealth->Hp(), 100) << "spared by the grenade and the props";
    // Only one prop's 50 is added to the grenade's damage, so the neighbour that goes off in the
    // chain must not reach the enemy.
    EXPECT_EQ(enemy->characterHealth->Hp(), 100 - grenade->Damage() - 50)
        << "the grenade and one prop's blast";
    EXPECT_EQ(thrower->characterHealth->Hp(), 100);
}

TEST(ExplosiveTest, RequestInAnotherMembersNameIsRefusedAndNewMasterRefills) {
    MapObjectWorld w(MapObjectWorld::Machines(3));
    ASSERT_TRUE(w.StepUntil([&] { return w.All<Explosive>(2).size() == 3; }, 3));
    Explosive* copy = w.All<Explosive>(2)[0];
    // Machine 2 sends the request but names machine 1's member as the one who asks. The master has
    // to notice the mismatch and ignore it.
    copy->view()->Call(RemoteCallNames::DetonateExplosive, CallTarget::Master(),
                       w.room(2).FindMember(w.member(1).id()), 0);
    // Long enough for an accepted request to have removed a prop, so three remaining props mean it
    // was refused.
    w.StepSeconds(0.5);
    EXPECT_EQ(w.All<Explosive>(0).size(), 3u);

    // The master leaves: its props go with it and the next master puts them back.
    w.room(0).LeaveRoom();
    ASSERT_TRUE(w.StepUntil([&] { return w.room(1).isMasterClient(); }, 5));
    EXPECT_TRUE(w.StepUntil(
        [&] {
            // Watched from machine 2, which is neither the old master nor the new one. The count
            // alone could be met by the old master's props before they vanish, so each prop must
            // also belong to machine 1's member.
            auto props = w.All<Explosive>(2);
            if (props.size() != 3) return false;
            for (Explosive* e : props)
                if (e->view()->owner() != w.room(2).FindMember(w.member(1).id())) return false;
            return true;
        },
        3));
}

}  // namespace
}  // namespace quillet
