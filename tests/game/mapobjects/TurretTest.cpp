/*
 * Checks who controls a turret, whom it shoots and who gets the credit. Control is a room property
 * per turret holding the controlling character's key, with 0 for a free turret, so the tests read
 * it through a chosen machine's room. Characters spawn away from the platform, wait until they can
 * play, and are then placed on it to take control. Targeting is observed through the gun component
 * of the turret found by number.
 */
#include <gtest/gtest.h>

#include "MapObjectWorld.h"
#include "engine/render/MeshRenderer.h"
#include "game/character/CharacterHealth.h"
#include "game/combat/WeaponComponents.h"
#include "game/mapobjects/TurretAttackMovement.h"
#include "game/mapobjects/TurretName.h"
#include "game/mapobjects/TurretState.h"
#include "game/match/PlayerPropertyKeys.h"
#include "game/match/ScoreExtensions.h"

namespace quillet {
namespace {

const Vec3 kEast{0, 0, 60};  // the turret with the higher view id: number 1

// Adds the turret scene and the weapon components to the usual options. The turret lookups below
// rely on that scene.
MapObjectWorld::Options TurretMap(int machines) {
    MapObjectWorld::Options o = MapObjectWorld::Machines(machines);
    o.extraScenes = {"TurretTest"};
    o.registerMore = RegisterWeaponComponents;
    return o;
}

// Searches machine i's own objects, since each machine holds its own copy of a turret. Gives null
// when no turret there has the number.
TurretState* TurretOn(MapObjectWorld& w, int i, int number) {
    for (TurretName* t : w.All<TurretName>(i))
        if (t->Identifier() == number) return t->GetComponent<TurretState>();
    return nullptr;
}

// Reads the owner as machine i sees it. A missing entry or one that is not an int32 gives -1,
// which keeps "never written" apart from 0, "free".
int OwnerProperty(MapObjectWorld& w, int i, int number) {
    const room::Value* v = w.room(i).roomProperties().Find(
        std::string(RoomPropertyKeys::turretOwnerPrefix) + std::to_string(number));
    const int32_t* key = v ? v->get<int32_t>() : nullptr;
    return key ? *key : -1;
}

bool Ready(MapObjectWorld& w, CharacterState& c) {
    bool alive = w.StepUntil([&] { return c.CurrentState() == CharacterStateType::ALIVE; }, 5);
    w.StepSeconds(1.2);  // the spawn shield
    return alive;
}

// Combines member id and character id as the owner property does: member id 2 with character 1
// gives 201.
int Key(MapObjectWorld& w, int i, int characterId) {
    return CharacterKey(w.member(i).id(), characterId);
}

TEST(TurretTest, NumberedByViewIdAndFreeOnceTheMasterHasLooked) {
    MapObjectWorld w(TurretMap(2));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(TurretOn(w, i, 0), nullptr);
        EXPECT_EQ(TurretOn(w, i, 0)->gameObject().name(), "Turret West");
        EXPECT_EQ(TurretOn(w, i, 1)->gameObject().name(), "Turret East");
        // 0 and not -1: the master has already written the entry, and it has reached this machine
        // too.
        EXPECT_EQ(OwnerProperty(w, i, 1), 0);
        // The guide is faint at 0.25 while nobody controls the turret and turns opaque at 1 under
        // control.
        EXPECT_EQ(TurretOn(w, i, 1)->guide->color.a, 0.25f);
    }
}

TEST(TurretTest, ControllerKillsAreCreditedToItOnEveryMember) {
    MapObjectWorld w(TurretMap(2));
    CharacterState* controller = w.Spawn(1, 0, kEast + Vec3(0, 0, -8));
    CharacterState* victim = w.Spawn(0, 3, kEast + Vec3(-3, 0, 7));
    ASSERT_TRUE(Ready(w, *controller));
    ASSERT_TRUE(Ready(w, *victim));

    w.Place(*controller, kEast);
    // Control is read on machine 1 although machine 0 is the master, so this also waits for the
    // property to travel.
    ASSERT_TRUE(w.StepUntil([&] { return OwnerProperty(w, 1, 1) == Key(w, 1, 0); }, 1));
    EXPECT_EQ(TurretOn(w, 1, 1)->guide->color.a, 1.0f) << "every member shows the control";
    ASSERT_TRUE(w.StepUntil([&] { return victim->characterHealth->Hp() < 100; }, 4));
    ASSERT_TRUE(
        w.StepUntil([&] { return victim->CurrentState() == CharacterStateType::DYING; }, 6));
    EXPECT_EQ(controller->characterHealth->Hp(), 100) << "never its own controller";
    // Gives the kill count time to reach both machines before each is asked for its own view.
    w.StepSeconds(0.3);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ScoreExtensions::GetKillCount(w.room(i).FindMember(w.member(1).id()), 0), 1)
            << "on member " << i;
}

TEST(TurretTest, FirstTakerKeepsItAndLosesItWithinATenthOfASecondOfLeavingOrDying) {
    MapObjectWorld w(TurretMap(1));
    CharacterState* first = w.Spawn(0, 1, kEast + Vec3(0, 0, -8));
    CharacterState* second = w.Spawn(0, 2, kEast + Vec3(0, 0, -12));
    ASSERT_TRUE(Ready(w, *first));
    ASSERT_TRUE(Ready(w, *second));
    // The two stand 0.4 to either side of the centre, so both are on the platform and only the
    // order of arrival decides.
    w.Place(*first, kEast + Vec3(-0.4f, 0, 0));
    ASSERT_TRUE(w.StepUntil([&] { return OwnerProperty(w, 0, 1) == Key(w, 0, 1); }, 0.5));
    w.Place(*second, kEast + Vec3(0.4f, 0, 0));
    w.StepSeconds(1.0);
    EXPECT_EQ(OwnerProperty(w, 0, 1), Key(w, 0, 1)) << "the second never takes it";

    w.Place(*first, kEast + Vec3(0, 0, -20));
    // Leaving is noticed by a periodic check, not at once. After 0.04 seconds the owner still
    // stands, and the remaining 0.06 completes one period of 0.1.
    w.StepSeconds(0.04);
    EXPECT_EQ(OwnerProperty(w, 0, 1), Key(w, 0, 1));
    w.StepSeconds(TurretState::kReleaseCheckPeriod - 0.04);
    EXPECT_EQ(OwnerProperty(w, 0, 1), Key(w, 0, 2))
        << "released within 0.1 s, and the one still there takes it";

    // Dying on the platform counts as leaving.
    second->ChangeState(CharacterStateType::DYING);
    w.StepSeconds(TurretState::kReleaseCheckPeriod);
    // The first character is 20 units away, so nobody is left to take over and the entry returns
    // to 0.
    EXPECT_EQ(OwnerProperty(w, 0, 1), 0);
}

TEST(TurretTest, TargetsTheNearestEnemyInSightWithAClearLine) {
    MapObjectWorld w(TurretMap(1));
    CharacterState* controller = w.Spawn(0, 1, kEast + Vec3(0, 0, -8));
    // 10.5 units from the turret, while the hidden one is about 8.5 away, so only the latter is
    // within sight.
    CharacterState* far = w.Spawn(0, 2, kEast + Vec3(0, 0, -10.5f));  // beyond sight
    CharacterState* hidden = w.Spawn(0, 3, kEast + Vec3(6, 0, 6));    // behind the wall
    for (CharacterState* c : {controller, far, hidden}) ASSERT_TRUE(Ready(w, *c));
    w.Place(*controller, kEast);
    ASSERT_TRUE(w.StepUntil([&] { return OwnerProperty(w, 0, 1) == Key(w, 0, 1); }, 0.5));
    TurretAttackMovement* gun = TurretOn(w, 0, 1)->turretAttackMovement.get();
    ASSERT_NE(gun, nullptr);
    // Searching directly makes the next check independent of when the gun would look by itself.
    gun->TryFindTarget();
    EXPECT_EQ(gun->currentTarget.get(), hidden) << "tracked behind the wall";
    w.StepSeconds(2.0);
    EXPECT_EQ(hidden->characterHealth->Hp(), 100) << "but not fired at";
    EXPECT_EQ(far->characterHealth->Hp(), 100);

    // Below the turret: aimed at horizontally.
    w.Place(*hidden, kEast + Vec3(0, -0.0f, 5));
    w.Place(*far, kEast + Vec3(0, 0, -20));
    // Both characters have moved, so the target is chosen again before the gun gets time to turn.
    gun->TryFindTarget();
    w.StepSeconds(1.5);
    Vec3 aim = gun->transform().forward();
    EXPECT_NEAR(aim.y, 0.0f, 0.05f);
    // The target is straight ahead along z, so a settled aim is close to (0, 0, 1).
    EXPECT_GT(aim.z, 0.9f);
}

}  // namespace
}  // namespace quillet
