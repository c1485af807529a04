/*
 * Runs several networked machines in one process and checks how pickups are granted and replaced.
 * Pickup claims go to the master as remote calls, and the outcome is read back from each machine's
 * own objects, so a test must step the world before it looks. Characters are first brought to a
 * playable state, then health or position is set to make a pickup matter. Both tests end by
 * waiting for the map to refill.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapObjectWorld.h"
#include "game/character/CharacterHealth.h"
#include "game/mapobjects/Pickup.h"
#include "game/match/PlayerPropertyKeys.h"
#include "services/room/NetworkView.h"

namespace quillet {
namespace {

/// Stands in for the inventory: records the items its character's owner is handed.
class ItemRecorder : public NetworkBehaviourWithCalls<ItemRecorder> {
public:
    std::vector<std::string> items;
    // Binds the AddAmmo call to this component, so an item granted to the character ends up in
    // items.
    static void Calls(RemoteCalls<ItemRecorder>& c) {
        c.on(RemoteCallNames::AddAmmo, &ItemRecorder::RPCAddAmmo);
    }
    void RPCAddAmmo(std::string item) { items.push_back(item); }
};

// Waits up to 5 seconds for the character to be ALIVE, then steps another 1.2 seconds whatever the
// outcome. Assert the result, since a timeout is reported only through it.
bool Alive(MapObjectWorld& w, CharacterState& c) {
    bool alive = w.StepUntil([&] { return c.CurrentState() == CharacterStateType::ALIVE; }, 5);
    w.StepSeconds(1.2);
    return alive;
}

// Sets health by writing the owner's property directly instead of dealing damage, so the value is
// exact. The key ends in the character id, and the two steps let the change take effect.
void Hurt(MapObjectWorld& w, CharacterState& c, int hp) {
    c.room()->SetMemberProperties(
        c.OwnerPlayer().id(),
        {{PlayerPropertyKeys::hp + std::to_string(c.characterID), room::Value(int32_t{hp})}});
    w.Step(2);
}

TEST(PickupTest, TwoClaimsOfOneKitOneGrantedThenItRespawns) {
    MapObjectWorld w(MapObjectWorld::Machines(3));
    ASSERT_TRUE(w.StepUntil([&] { return w.All<MedicalKit>(2).size() == 1; }, 3));
    // Both within the master's reach of the kit, neither touching it.
    CharacterState* a = w.Spawn(1, 0, {2.5f, 0, -20});
    CharacterState* b = w.Spawn(2, 0, {-2.5f, 0, -20.5f});
    ASSERT_TRUE(Alive(w, *a));
    ASSERT_TRUE(Alive(w, *b));
    Hurt(w, *a, 40);
    Hurt(w, *b, 40);

    // Both claim in the same frame; a third member claims in another's name.
    ASSERT_EQ(w.All<MedicalKit>(1).size(), 1u);
    ASSERT_EQ(w.All<MedicalKit>(2).size(), 1u);
    MedicalKit* onA = w.All<MedicalKit>(1)[0];
    MedicalKit* onB = w.All<MedicalKit>(2)[0];
    // No step runs between these calls, so neither claim can be settled before the other has been
    // sent.
    onA->view()->Call(RemoteCallNames::ClaimPickup, CallTarget::Master(), w.member(1), 0);
    onB->view()->Call(RemoteCallNames::ClaimPickup, CallTarget::Master(), w.member(2), 0);
    onB->view()->Call(RemoteCallNames::ClaimPickup, CallTarget::Master(),
                      w.room(2).FindMember(w.member(1).id()), 0);
    ASSERT_TRUE(w.StepUntil([&] { return w.All<MedicalKit>(1).empty(); }, 2));
    w.StepSeconds(0.3);
    // Either claimant may win, so the comparisons are added up instead of naming one. Starting
    // from 40, a single grant of 50 gives 90.
    int healed = (a->characterHealth->Hp() == 90) + (b->characterHealth->Hp() == 90);
    int untouched = (a->characterHealth->Hp() == 40) + (b->characterHealth->Hp() == 40);
    EXPECT_EQ(healed, 1);
    EXPECT_EQ(untouched, 1);
    EXPECT_TRUE(w.All<MedicalKit>(2).empty());

    // The kit comes back after its period, not before.
    w.StepSeconds(1.0);
    // At least 1.3 seconds have passed since the kit vanished, 0.3 above and 1.0 here.
    EXPECT_TRUE(w.All<MedicalKit>(0).empty());
    EXPECT_TRUE(w.StepUntil([&] { return w.All<MedicalKit>(2).size() == 1; }, 2));
}

TEST(PickupTest, TouchingARandomBoxHandsItsItemToTheOwnerAndTheCapHolds) {
    MapObjectWorld w(MapObjectWorld::Machines(2));
    ASSERT_TRUE(w.StepUntil([&] { return w.All<RandomItem>(1).size() == 2; }, 3));
    w.StepSeconds(1.0);
    EXPECT_EQ(w.All<RandomItem>(0).size(), 2u) << "never more than the maximum";
    RandomItem* box = w.All<RandomItem>(1).at(0);
    const std::string item = box->itemType;
    EXPECT_TRUE(item == "PDW_Grenade" || item == "PDW_Mine") << item;
    // Id, item and position are copied now because the box is gone once it is picked up.
    const int id = box->Identifier();
    const Vec3 at = box->transform().position();

    // Three units away, so the hero does not touch the box while becoming ready.
    CharacterState* hero = w.Spawn(1, 0, at + Vec3(0, 0, 3));
    auto& recorder = hero->gameObject().AddComponent<ItemRecorder>();
    // The recorder was added after the spawn, so the room has to refresh its call targets before
    // the grant arrives.
    w.room(1).RefreshTargets();
    ASSERT_TRUE(Alive(w, *hero));
    w.Place(*hero, at);
    ASSERT_TRUE(w.StepUntil([&] { return !recorder.items.empty(); }, 2));
    EXPECT_EQ(recorder.items, std::vector<std::string>{item});
    w.StepSeconds(0.3);
    EXPECT_EQ(w.All<RandomItem>(0).size(), 1u);
    // Comparing ids shows that the touched box is the one that went, not its neighbour.
    for (RandomItem* other : w.All<RandomItem>(1)) EXPECT_NE(other->Identifier(), id);
    EXPECT_TRUE(w.StepUntil([&] { return w.All<RandomItem>(1).size() == 2; }, 3));
    EXPECT_EQ(recorder.items.size(), 1u) << "one grant per box";
}

}  // namespace
}  // namespace quillet
