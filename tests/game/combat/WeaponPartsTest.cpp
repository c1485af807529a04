#include <gtest/gtest.h>

#include "CharacterWorld.h"
#include "engine/Machine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/pool/PoolsManager.h"
#include "game/combat/ProjectileGuided.h"
#include "game/combat/ProjectileRay.h"
#include "game/combat/WeaponRay.h"

namespace quillet {
namespace {

struct PartsTest : testing::Test {
    CharacterWorld w{{}};
    Machine& m = w.machine(0);

    void SetUp() override {
        for (const char* t : {"Projectiles/Missile", "Projectiles/Tracer", "Projectiles/Hit Spark",
                              "Projectiles/Explosion"})
            PoolsManager::CreatePool(m, t).allowGrowth = true;
    }
    template <typename P>
    P* Take(const char* templateName, const Vec3& at) {
        GameObject* o = PoolsManager::SpawnTemplate(m, templateName, at, kIdentity);
        return o ? o->GetComponent<P>() : nullptr;
    }
    WeaponRay& Rifle() {
        GameObject* o = m.Instantiate("Weapons/Rifle", {0, 1, 0});
        EXPECT_NE(o, nullptr);
        w.Step();  // its first frame
        return *o->GetComponent<WeaponRay>();
    }
};

// Hold fire through the wind-up; the held wind-up is kept after a pause; re-arming demands it
// again; a hand-over delay stops the wind-up from growing.
TEST_F(PartsTest, WindUpCooldownAndHandOverDelay) {
    WeaponRay& rifle = Rifle();
    EXPECT_TRUE(rifle.TryShoot(false));  // a fresh weapon without wind-up fires at once
    rifle.preDelay = 0.3f;
    rifle.ResetAmmo();
    double start = w.world().now();
    ASSERT_TRUE(w.StepUntil([&] { return rifle.TryShoot(false); }, 2));
    EXPECT_NEAR(w.world().now() - start, 0.3, 0.05);
    w.StepSeconds(1.0);
    EXPECT_TRUE(rifle.TryShoot(false));
    EXPECT_FALSE(rifle.TryShoot(false));  // cooling down
    rifle.ResetAmmo();
    rifle.SetPreDelayByPreviousWeapon(0.5f);
    double held = w.world().now();
    ASSERT_TRUE(w.StepUntil([&] { return rifle.TryShoot(false); }, 3));
    EXPECT_NEAR(w.world().now() - held, 0.8, 0.06);  // the delay, then the whole wind-up
}

TEST_F(PartsTest, MuzzleConfigurationsAmmunitionAndRecoil) {
    WeaponRay& rifle = Rifle();
    rifle.SetMultipleShots(3);
    auto triple = rifle.currentActiveMuzzles;
    EXPECT_EQ(triple.size(), 3u);
    rifle.SetMultipleShots(4);
    EXPECT_EQ(rifle.currentActiveMuzzles.size(), 3u);
    for (auto* set : {&rifle.visualToShowForMuzzle1, &rifle.visualToShowForMuzzle2,
                      &rifle.visualToShowForMuzzle3})
        for (auto& o : *set) EXPECT_FALSE(o->activeSelf());
    rifle.isIKWeapon = false;
    rifle.SetMultipleShots(1);
    EXPECT_EQ(rifle.currentActiveMuzzles.size(), 3u);

    rifle.maxAmmo = -1;
    rifle.ammo = -1;
    rifle.EmptyAmmo();
    EXPECT_EQ(rifle.Ammo(), -1);
    rifle.maxAmmo = 2;
    rifle.ResetAmmo();
    rifle.ammoUsePerAttack = 3;
    rifle.UseAmmo();
    EXPECT_EQ(rifle.Ammo(), 2);  // fewer rounds than a shot spends: unchanged

    Vec3 rest = rifle.WeaponVisual()->transform().localPosition();
    rifle.ApplyRecoil();
    w.StepSeconds(0.05);
    rifle.ApplyRecoil();
    EXPECT_EQ(rifle.WeaponVisual()->transform().localPosition(), rest - rifle.RecoilDirection);
    w.StepSeconds(0.2);
    EXPECT_EQ(rifle.WeaponVisual()->transform().localPosition(), rest);
}

// A muzzle behind a wall (seen from the carrier's axis) refuses the shot.
TEST_F(PartsTest, AMuzzleThroughAWallIsOccluded) {
    WeaponRay& rifle = Rifle();
    GameObject& carrier = m.CreateObject("Carrier");
    carrier.transform().setPosition({0, 0, 0});
    rifle.transform().SetParent(&carrier.transform(), true);
    EXPECT_FALSE(rifle.CheckOccluded());
    GameObject& wall = m.CreateObject("Wall");
    wall.transform().setPosition({0, 1, 0.6f});
    wall.AddComponent<BoxCollider>().size = {3, 3, 0.1f};
    m.physics().SyncTransforms();
    EXPECT_TRUE(rifle.CheckOccluded());
    wall.setLayer(m.content().layers().NameToLayer("Character"));  // an enemy there does not
    w.Step();
    EXPECT_FALSE(rifle.CheckOccluded());
}

// A missile whose target is within its burst distance dies in its first frame, at the launch
// point; the pooled copy comes back reset and without the old subscriber.
TEST_F(PartsTest, AGuidedMissileNextToItsTargetDiesAtOnceAndComesBackClean) {
    GameObject& target = m.CreateObject("Target");
    target.transform().setPosition({2, 5, 0});
    auto* p = Take<ProjectileGuided>("Projectiles/Missile", {0, 1, 0});
    ASSERT_NE(p, nullptr);
    p->autoExplosionDistance = 3;
    p->life = 1.5f;
    p->SetTargetTransform(&target.transform());
    std::vector<Vec3> deaths;
    p->DieEvent.push_back([&](Vec3 at) { deaths.push_back(at); });
    w.Step();
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0], Vec3(0, 1, 0));

    auto* again = Take<ProjectileGuided>("Projectiles/Missile", {0, 1, 5});
    ASSERT_EQ(again, p);
    EXPECT_EQ(again->lifePassed, 0.0f);
    EXPECT_TRUE(again->DieEvent.empty());
    again->life = 0.2f;  // no target now: straight flight
    w.StepSeconds(0.5);
    EXPECT_EQ(deaths.size(), 1u);
}

// A tracer with life 0 never moves and shows its hit effect where it was placed; a template the
// pool lacks is skipped, not dereferenced.
TEST_F(PartsTest, ATracerWithoutLifeShowsItsHitEffectInPlace) {
    auto* p = Take<ProjectileRay>("Projectiles/Tracer", {1, 1, 1});
    ASSERT_NE(p, nullptr);
    p->life = 0;
    p->showHitEffect = true;
    p->normalOfHit = {0, 1, 0};
    w.Step();
    Pool* sparks = PoolsManager::Instance(m).Item("Hit Spark");
    ASSERT_NE(sparks, nullptr);
    ASSERT_EQ(sparks->spawnedCount(), 1);
    EXPECT_EQ(sparks->spawned[0]->transform().position(), Vec3(1, 1, 1));

    auto* q = Take<ProjectileRay>("Projectiles/Tracer", {0, 0, 0});
    q->HitEffectPrefab = "Projectiles/Not Pooled";
    q->life = 0;
    w.Step(2);
    EXPECT_FALSE(q->gameObject().activeSelf());  // back in the pool
}

}  // namespace
}  // namespace quillet
