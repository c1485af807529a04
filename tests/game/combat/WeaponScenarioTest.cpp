#include <gtest/gtest.h>

#include "CharacterWorld.h"
#include "engine/Machine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/pool/PoolsManager.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterScore.h"
#include "game/combat/Weapon.h"
#include "game/combat/WeaponMelee.h"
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
        for (int i = 0; i < w.world().size(); ++i)
            for (const char* t : kPooled)
                PoolsManager::CreatePool(w.machine(i), t).allowGrowth = true;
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
    // Double after triple: two muzzles.
    ww.Give(a, "Effect_Double_Shot");
    EXPECT_EQ(ww.Current(a).currentActiveMuzzles.size(), 2u);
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

// In the team match a blast spares the thrower's team-mates and hits the enemy.
TEST(WeaponScenario, AGrenadeBlastInTeamModeSparesTeamMates) {
    WeaponWorld ww{{.machines = 3, .mode = GameplayModeType::TEAM_DEATHMATCH}};
    auto& w = ww.w;
    CharacterState* a = ww.Spawn(0, {0, 0, 0});
    w.StepSeconds(0.3);
    CharacterState* enemy = ww.Spawn(1, {1, 0, 4});
    w.StepSeconds(0.3);
    CharacterState* mate = ww.Spawn(2, {-1, 0, 4});
    w.StepSeconds(1.5);
    ww.Give(a, "PDW_Grenade");
    Weapon& grenade = ww.Current(a);
    grenade.OnProjectileExplode({0, 1, 4});
    w.StepSeconds(0.3);
    EXPECT_EQ(enemy->characterHealth->Hp(), 100 - grenade.Damage());
    EXPECT_EQ(mate->characterHealth->Hp(), 100);
    EXPECT_EQ(a->characterHealth->Hp(), 100);
}

}  // namespace
}  // namespace quillet
