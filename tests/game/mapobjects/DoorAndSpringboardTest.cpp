/*
 * Drives a door and a springboard through real characters in a MapObjectWorld. Each test spawns
 * its characters 8 units away, waits until they are alive, then uses Place to put one onto the
 * object and steps until the state changes. The checks cover timing, the animator parameter, the
 * door's collider and, for the springboard, which machine throws the character.
 */
#include <gtest/gtest.h>

#include "MapObjectWorld.h"
#include "engine/animation/Animator.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "game/character/CharacterMovement.h"
#include "game/mapobjects/Door.h"
#include "game/mapobjects/Springboard.h"

namespace quillet {
namespace {

// Gives the character up to five simulated seconds and returns false if it is still not alive by
// then.
bool Alive(MapObjectWorld& w, CharacterState& c) {
    return w.StepUntil([&] { return c.CurrentState() == CharacterStateType::ALIVE; }, 5);
}

TEST(DoorTest, StaysOpenWhileACharacterStandsInItAndClosesSoonAfterItLeaves) {
    MapObjectWorld w(MapObjectWorld::Machines(1));
    Door* door = w.All<Door>(0).at(0);
    BoxCollider& blocker = *door->blockingBox;
    const Vec3 at = door->transform().position();
    CharacterState* hero = w.Spawn(0, 0, at + Vec3(0, 0, 8));
    ASSERT_TRUE(Alive(w, *hero));
    EXPECT_FALSE(door->IsOpen());

    w.Place(*hero, at);
    ASSERT_TRUE(w.StepUntil([&] { return door->IsOpen(); }, 0.5));
    EXPECT_TRUE(door->animator->GetBool(Door::kIsOpenParameter));
    // The door already counts as open here, yet its collider must still have the closed size until
    // timeToMove has passed.
    EXPECT_EQ(blocker.size, Vec3(2, 2, 0.2f)) << "the box moves only after timeToMove";
    w.StepSeconds(door->timeToMove + 0.05);
    // Closed, the box spans -1 to 1 in x. At width 1 with its centre at 0.5 it spans 0 to 1, which
    // frees one half of the doorway.
    EXPECT_EQ(blocker.size, Vec3(1, 2, 0.2f));
    EXPECT_EQ(blocker.center, Vec3(0.5f, 0, 0));

    w.StepSeconds(3.0);
    EXPECT_TRUE(door->IsOpen()) << "a character in the doorway keeps it open";

    w.Place(*hero, at + Vec3(0, 0, 8));
    // 0.4 seconds stays just under the half-second closing delay, so the door must still be open;
    // the wait below then covers the moment it closes.
    w.StepSeconds(0.4);
    EXPECT_TRUE(door->IsOpen()) << "not before half a second";
    double left = 0.0;
    ASSERT_TRUE(w.StepUntil(
        [&] {
            left += 0.02;
            return !door->IsOpen();
        },
        1.0));
    EXPECT_FALSE(door->animator->GetBool(Door::kIsOpenParameter));
    w.StepSeconds(door->timeToMove + 0.05);
    EXPECT_EQ(blocker.size, Vec3(2, 2, 0.2f));
    EXPECT_EQ(blocker.center, Vec3(0, 0, 0));
}

// Machine 0 owns the first character and machine 1 the second. Both use the same board in turn, to
// show that the throw happens on the machine that owns the character.
TEST(SpringboardTest, ThrowsItsOwnersCharacterOnceAndIsReadyAgainAfterHalfASecond) {
    MapObjectWorld w(MapObjectWorld::Machines(2));
    Springboard* board = w.All<Springboard>(0).at(0);
    const Vec3 at = board->transform().position();
    CharacterState* hero = w.Spawn(0, 0, at + Vec3(0, 0, 8));
    CharacterState* other = w.Spawn(1, 0, at + Vec3(0, 0, -8));
    ASSERT_TRUE(Alive(w, *hero));
    ASSERT_TRUE(Alive(w, *other));
    w.StepSeconds(0.2);

    w.Place(*hero, at);
    ASSERT_TRUE(w.StepUntil([&] { return board->isExpanded; }, 0.5));
    EXPECT_TRUE(board->animator->GetBool(Springboard::kIsOnParameter));
    w.StepSeconds(0.2);
    EXPECT_GT(hero->transform().position().y, 0.5f) << "thrown";
    // 0.2 seconds have passed since the board expanded, so 0.6 more comfortably includes the
    // half-second mark.
    EXPECT_TRUE(w.StepUntil([&] { return !board->isExpanded; }, 0.6));
    EXPECT_FALSE(board->animator->GetBool(Springboard::kIsOnParameter));

    // Another machine's character on this machine's board: expands, pushes nothing here; its
    // owner throws it on its own machine.
    ASSERT_TRUE(w.StepUntil([&] { return hero->characterMovement->IsOnGround(); }, 5));
    w.Place(*hero, at + Vec3(0, 0, 8));
    // The hero may have set the board off again by landing on it. 0.6 seconds after it is moved
    // away such a second expansion is over, which the assertion below confirms before the other
    // character's turn.
    w.StepSeconds(0.6);
    Springboard* remoteBoard = w.All<Springboard>(1).at(0);
    ASSERT_FALSE(board->isExpanded);
    w.Place(*other, at);
    EXPECT_TRUE(w.StepUntil([&] { return board->isExpanded && remoteBoard->isExpanded; }, 1.0));
    w.StepSeconds(0.2);
    // This pointer is machine 1's own character, so its height shows that the owner did the
    // throwing.
    EXPECT_GT(other->transform().position().y, 0.5f);
}

TEST(SpringboardTest, RefusedInTheAirAndStaysReady) {
    MapObjectWorld w(MapObjectWorld::Machines(1));
    Springboard* board = w.All<Springboard>(0).at(0);
    const Vec3 at = board->transform().position();
    CharacterState* hero = w.Spawn(0, 0, at + Vec3(0, 0, 8));
    ASSERT_TRUE(Alive(w, *hero));
    // Dropped into the board's trigger from just above: refused while airborne.
    w.Place(*hero, at + Vec3(0, 0.3f, 0));
    // A single frame is too short to fall 0.3 units, so the hero is inside the trigger but still
    // in the air.
    w.Step();
    EXPECT_FALSE(hero->characterMovement->IsOnGround());
    EXPECT_FALSE(board->isExpanded);
    // Nothing moves the hero out and back in. The board must accept it on landing, so the earlier
    // refusal may not use up the visit or start the half-second wait.
    ASSERT_TRUE(w.StepUntil([&] { return board->isExpanded; }, 2.0)) << "ready when it lands";
}

}  // namespace
}  // namespace quillet
