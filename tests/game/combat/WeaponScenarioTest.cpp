#include <string_view>

#include <gtest/gtest.h>

#include "CharacterWorld.h"
#include "engine/Machine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/pool/PoolsManager.h"
#include "game/character/CharacterBeadBasket.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterScore.h"
#include "game/combat/Explosive.h"
#include "game/combat/Mine.h"
#include "game/combat/Weapon.h"
#include "game/combat/WeaponMelee.h"
#include "game/combat/WeaponMine.h"
#include "game/hud/KillFeed.h"
#include "game/match/HPExtensions.h"
#include "game/match/InventoryExtensions.h"

namespace quillet {
namespace {

const char* kPooled[] = {"Projectiles/Tracer",   "Projectiles/Missile", "Projectiles/Lightning",
                         "Projectiles/Grenade",  "Projectiles/Swipe",   "Projectiles/Hit Spark",
                         "Projectiles/Explosion"};

struct WeaponWorld {
    CharacterWorld w;

    explicit WeaponWorld(CharacterWorld::Options o) : w(std::move(o)) {
        for (int i = 0; i < w.world().size(); ++i) {
            for (const char* t : kPooled)
                PoolsManager::CreatePool(w.machine(i), t).allowGrowth = true;
            w.machine(i).content().registry().Register<Mine>("Mine");
            w.machine(i).content().registry().Register<Explosive>("Explosive");
        }
    }

    /// A hero of machine i facing +z (the spawner turns new characters by its own yaw).
    CharacterState* Spawn(int i, const Vec3& at) {
        CharacterState* c = w.Spawn(i, 0, at);
        if (auto* body = c->GetComponent<Rigidbody>()) body->setRotation(kIdentity);
        return c;
    }
    /// Gives the item and waits until the owner has applied it.
    void Give(CharacterState* c, const std::string& item) {
        c->characterInventory->AddAmmo(item);
        w.StepSeconds(0.2);
    }
    /// Holds fire for the time (one attempt per frame, as the fire button does).
    void Fire(CharacterState* c, double seconds) {
        double end = w.world().now() + seconds;
        while (w.world().now() < end) {
            c->characterInventory->UseWeapon();
            w.Step();
        }
    }
    Weapon& Current(CharacterState* c) {
        auto& inv = *c->characterInventory;
        return *inv.WeaponAt(inv.CurrentWeaponId());
    }
};

// The default rifle's hits kill the enemy; every member credits the shooter and shows one line.
TEST(WeaponScenario, ARifleKillIsCreditedToTheShooterOnEveryMember) {
    WeaponWorld ww{{.machines = 2}};
    auto& w = ww.w;
    CharacterState* a = ww.Spawn(0, {0, 0, 0});
    CharacterState* b = ww.Spawn(1, {0.3f, 0, 8});
    w.StepSeconds(1.5);
    EXPECT_EQ(ww.Current(a).AmmoItem(), "Default");
    ASSERT_TRUE(w.StepUntil(
        [&] {
            a->characterInventory->UseWeapon();
            return b->characterHealth->Hp() <= 0;
        },
        6));
    w.StepSeconds(0.5);
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(w.CopyOn(m, *a)->characterScore->KillCount(), 1);
        EXPECT_EQ(w.CopyOn(m, *b)->characterScore->DieCount(), 1);
        ASSERT_EQ(w.Feed(m).lines.size(), 1u);
    }
}

// Each kind's killing hit is decided on the shooter's machine and credited to the shooter on
// every member. The victim stands where each kind reaches (a planted mine is walked into).
TEST(WeaponScenario, AKillByEachWeaponKindIsCreditedToTheShooterOnEveryMember) {
    struct Case {
        const char* item;
        Vec3 victimAt;
        AttackMethod method;
    };
    const Case cases[] = {
        {"Default", {0.3f, 0, 8}, AttackMethod::DEFAULT},  // the rifle every hero starts with
        {"PDW_Blade", {0, 0, 1.6f}, AttackMethod::DEFAULT},
        {"PDW_Missile", {0.3f, 0, 7}, AttackMethod::EXPLOSION},
        {"PDW_Lightning", {3, 0, 6}, AttackMethod::DEFAULT},
        {"PDW_Mine", {0, 0, 6}, AttackMethod::MINE},
        {"PDW_Grenade", {0.3f, 0, 6}, AttackMethod::EXPLOSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        WeaponWorld ww{{.machines = 3}};
        auto& w = ww.w;
        CharacterState* a = ww.Spawn(0, {0, 0, 0});
        CharacterState* b = ww.Spawn(1, c.victimAt);
        w.StepSeconds(1.5);
        if (std::string_view(c.item) != "Default") ww.Give(a, c.item);
        Weapon& weapon = ww.Current(a);
        ASSERT_EQ(weapon.AmmoItem(), c.item);
        weapon.damage = 100;
        a->characterInventory->UseWeapon();
        w.StepSeconds(0.3);
        if (dynamic_cast<WeaponMine*>(&weapon)) {
            // The planter steps off; the victim walks in.
            a->characterMovement->Reset({0, 0, -6});
            w.StepSeconds(0.3);
            b->characterMovement->Reset({0, 0, 0});
        }
        ASSERT_TRUE(w.StepUntil([&] { return b->characterHealth->Hp() <= 0; }, 3));
        w.StepSeconds(0.5);
        for (int m = 0; m < 3; ++m) {
            SCOPED_TRACE(m);
            EXPECT_EQ(w.CopyOn(m, *a)->characterScore->KillCount(), 1);
            EXPECT_EQ(w.CopyOn(m, *b)->characterScore->DieCount(), 1);
            ASSERT_EQ(w.Feed(m).lines.size(), 1u);
            EXPECT_EQ(w.Feed(m).lines[0].method, c.method);
        }
        EXPECT_EQ(a->characterHealth->Hp(), 100);
    }
}

// With three active muzzles one shot hits up to three times; blood-sucking heals 2 per hit.
TEST(WeaponScenario, TripleShotHitsThreeTimesAndBloodSuckingHealsPerHit) {
    WeaponWorld ww{{.machines = 2}};
    auto& w = ww.w;
    CharacterState* a = ww.Spawn(0, {0, 0, 0});
    CharacterState* b = ww.Spawn(1, {0.3f, 0, 6});
    w.StepSeconds(1.5);
    ww.Give(a, "Effect_Triple_Shot");
    ww.Give(a, "Effect_Bloodsucking");
    EXPECT_EQ(ww.Current(a).currentActiveMuzzles.size(), 3u);
    w.CopyOn(1, *a)->characterHealth->ReceiveAttack(w.member(1), 0, 20, AttackMethod::DEFAULT,
                                                    vec3::zero);
    w.StepSeconds(0.3);
    ASSERT_EQ(a->characterHealth->Hp(), 80);
    int before = b->characterHealth->Hp();
    a->characterInventory->UseWeapon();
    // The other member shows the shot's tracer.
    Pool* tracers = PoolsManager::Instance(w.machine(1)).Item("Tracer");
    ASSERT_NE(tracers, nullptr);
    EXPECT_TRUE(w.StepUntil([&] { return tracers->spawnedCount() > 0; }, 0.3));
    w.StepSeconds(0.3);
    EXPECT_EQ(before - b->characterHealth->Hp(), 30);
    EXPECT_EQ(a->characterHealth->Hp(), 86);
    // Double after triple: two muzzles, and the triple shot may be offered again.
    ww.Give(a, "Effect_Double_Shot");
    EXPECT_EQ(ww.Current(a).currentActiveMuzzles.size(), 2u);
    const auto& active = a->characterBeadBasket->ativeEffectList;
    EXPECT_EQ(std::count(active.begin(), active.end(), "Effect_Triple_Shot"), 0);
    EXPECT_EQ(std::count(active.begin(), active.end(), "Effect_Double_Shot"), 1);
}

// A blade blow hits in front within reach, never behind the attacker nor through a wall.
TEST(WeaponScenario, AMeleeBlowMissesBehindAndThroughAWall) {
    WeaponWorld ww{{.machines = 4}};
    auto& w = ww.w;
    CharacterState* a = ww.Spawn(0, {0, 0, 0});
    CharacterState* front = ww.Spawn(1, {0, 0, 1.6f});
    CharacterState* behind = ww.Spawn(2, {0, 0, -1.6f});
    CharacterState* walled = ww.Spawn(3, {1.6f, 0, 0.4f});
    for (int m = 0; m < 4; ++m) {
        GameObject& wall = w.machine(m).CreateObject("Wall");
        wall.transform().setPosition({0.85f, 1, 0.4f});
        wall.AddComponent<BoxCollider>().size = {0.1f, 3, 1.5f};
    }
    w.StepSeconds(1.5);
    ww.Give(a, "PDW_Blade");
    w.StepSeconds(0.5);
    ASSERT_NE(dynamic_cast<WeaponMelee*>(&ww.Current(a)), nullptr);
    a->characterInventory->UseWeapon();
    w.StepSeconds(0.4);
    int dmg = ww.Current(a).Damage();
    EXPECT_EQ(front->characterHealth->Hp(), 100 - dmg);
    EXPECT_EQ(behind->characterHealth->Hp(), 100);
    EXPECT_EQ(walled->characterHealth->Hp(), 100);
}

// The last round is fired and the same attempt hands over to the rifle, which waits for the
// emptied weapon's hand-over delay; an unknown item changes nothing.
TEST(WeaponScenario, AnEmptiedWeaponHandsOverAndUnknownItemsAreIgnored) {
    WeaponWorld ww{{.machines = 2}};
    auto& w = ww.w;
    CharacterState* a = ww.Spawn(0, {0, 0, 0});
    w.StepSeconds(1.5);
    auto& inv = *a->characterInventory;
    ww.Give(a, "PDW_Missile");
    Weapon& missile = ww.Current(a);
    ASSERT_EQ(missile.AmmoItem(), "PDW_Missile");
    int missileId = inv.IndexOf(&missile);
    EXPECT_EQ(InventoryExtensions::GetCurrentWeapon(w.MemberSeenBy(1, 0), 0), missileId);

    ww.Give(a, "No_Such_Item");
    EXPECT_EQ(inv.CurrentWeaponId(), missileId);
    EXPECT_EQ(missile.Ammo(), missile.MaxAmmo());

    missile.ammo = 1;
    inv.UseWeapon();
    EXPECT_EQ(missile.Ammo(), 0);
    EXPECT_EQ(inv.CurrentWeaponId(), 0);  // the rifle, the last non-mech weapon with rounds
    Weapon& rifle = *inv.WeaponAt(0);
    EXPECT_FLOAT_EQ(rifle.PreDelayByPreviousWeapon(), missile.PostDelay());
    EXPECT_FALSE(rifle.TryShoot(false));
    w.StepSeconds(missile.PostDelay() + 0.1);
    EXPECT_TRUE(rifle.TryShoot(false));
    // The other member shows the rifle too.
    w.StepSeconds(0.2);
    EXPECT_EQ(w.CopyOn(1, *a)->characterInventory->CurrentWeapon(),
              w.CopyOn(1, *a)->characterInventory->WeaponAt(0));
}

// In the team match a blast spares the thrower's team-mates, hits the enemy and sets off a prop,
// whose own blast, in the thrower's name, spares them too.
TEST(WeaponScenario, AGrenadeBlastInTeamModeSparesTeamMatesButDetonatesAProp) {
    WeaponWorld ww{{.machines = 3, .mode = GameplayModeType::TEAM_DEATHMATCH}};
    auto& w = ww.w;
    CharacterState* a = ww.Spawn(0, {0, 0, 0});
    w.StepSeconds(0.3);
    CharacterState* enemy = ww.Spawn(1, {1, 0, 4});
    w.StepSeconds(0.3);
    CharacterState* mate = ww.Spawn(2, {-1, 0, 4});
    ASSERT_NE(w.room(0).Instantiate("MapObjects/Explosion Cube", {0, 0, 6}, kIdentity, 0,
                                    {room::Value(int32_t{1})}),
              nullptr);
    w.StepSeconds(1.5);
    ww.Give(a, "PDW_Grenade");
    Weapon& grenade = ww.Current(a);
    grenade.OnProjectileExplode({0, 1, 4});
    w.StepSeconds(0.5);
    EXPECT_LT(enemy->characterHealth->Hp(), 100 - grenade.Damage() + 1);
    EXPECT_EQ(mate->characterHealth->Hp(), 100);
    EXPECT_EQ(a->characterHealth->Hp(), 100);
    for (int m = 0; m < 3; ++m)
        EXPECT_TRUE(w.machine(m).scenes().FindObjectsOfType<Explosive>().empty()) << m;
}

// The mech item rides the mech and shows both its guns on every machine; items wait until it
// is left. The half recharge heals half the maximum, rounded down. The rotating shield goes with
// its character.
TEST(WeaponScenario, MechHalfRechargeAndTheRotatingShieldsLifetime) {
    WeaponWorld ww{{.machines = 2}};
    auto& w = ww.w;
    CharacterState* a = ww.Spawn(0, {0, 0, 0});
    w.StepSeconds(1.5);
    a->characterHealth->maxHP = 101;
    w.CopyOn(1, *a)->characterHealth->ReceiveAttack(w.member(1), 0, 99, AttackMethod::DEFAULT,
                                                    vec3::zero);
    w.StepSeconds(0.3);
    ASSERT_EQ(a->characterHealth->Hp(), 1);
    ww.Give(a, "Effect_Hp_HalfRecharge");
    EXPECT_EQ(a->characterHealth->Hp(), 51);

    ww.Give(a, "Effect_Rotate_Shield");
    GameObject* shield = a->characterInventory->RotateShieldObject();
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->name(), a->gameObject().name() + " Rotate Shield");

    ww.Give(a, "PDW_Mech");
    EXPECT_EQ(a->CurrentState(), CharacterStateType::ON_MECH);
    int mechId = a->characterInventory->CurrentWeaponId();
    ww.Give(a, "PDW_Blade");
    EXPECT_EQ(a->characterInventory->CurrentWeaponId(), mechId);
    CharacterInventory* copy = w.CopyOn(1, *a)->characterInventory.get();
    int shown = 0;
    for (Weapon* weapon : copy->Weapons())
        if (weapon->WeaponVisual()->activeSelf()) {
            ++shown;
            EXPECT_TRUE(weapon->isMechWeapon);
        }
    EXPECT_EQ(shown, 2);

    Ref<GameObject> shieldRef(shield);
    w.room(0).Destroy(a->gameObject());
    w.StepSeconds(0.2);
    EXPECT_FALSE(shieldRef);
}

}  // namespace
}  // namespace quillet
