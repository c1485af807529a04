/*
 * Checks how bonuses change a character's weapons, health and speed. The fixture swaps the hero's
 * weapons for ones with known numbers and then applies a bonus map through ApplyModel, as happens
 * once at creation. The tests read the results from the inventory, health and movement parts,
 * where the stat component writes them. ApplyCharacterBonusStat is the other way in: it takes one
 * skill by name and may be called again and again, each call building on the last.
 */
#include <gtest/gtest.h>

#include "CharacterWorld.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterMovement.h"
#include "game/character/CharacterStat.h"
#include "game/combat/WeaponMine.h"
#include "game/combat/WeaponRay.h"

namespace quillet {
namespace {

// What a test weapon is made of.
struct WeaponSpec {
    int damage = 10;
    std::string ammoItem = "None";
    int maxAmmo = -1;
    bool isMineWeapon = false;
};

struct StatTest : testing::Test {
    CharacterWorld w{{}};

    // A hero whose inventory holds these weapons, with the bonuses applied as at creation.
    CharacterState* Hero(std::vector<WeaponSpec> weapons, std::map<std::string, int> bonuses) {
        CharacterState* hero = w.Spawn(0, 0);
        auto& list = hero->characterInventory->weaponList;
        // The spawn's own weapons have to go, so that the indexes in a test match the order of its
        // specs.
        list.clear();
        for (const WeaponSpec& wanted : weapons) {
            GameObject& o = w.machine(0).CreateObject("Test Weapon");
            o.transform().SetParent(&hero->transform(), false);
            // The two branches create different types, so one is cast to Weapon& to give the
            // conditional a common type to refer to.
            Weapon& weapon = wanted.isMineWeapon
                                 ? static_cast<Weapon&>(o.AddComponent<WeaponMine>())
                                 : o.AddComponent<WeaponRay>();
            weapon.damage = wanted.damage;
            weapon.ammoItem = wanted.ammoItem;
            weapon.maxAmmo = wanted.maxAmmo;
            list.emplace_back(weapon);
        }
        // The spawn has already applied a model, and a second ApplyModel does nothing while this
        // flag is set.
        hero->characterStat->isInited = false;
        hero->characterStat->ApplyModel(bonuses);
        return hero;
    }
};

TEST_F(StatTest, HeroBonusesApplyOnceWithIntegerArithmetic) {
    CharacterState* hero = Hero({{.damage = 25}, {.damage = 7}}, {{"bonus_attack", 10},
                                                                  {"bonus_hp", 30},
                                                                  {"bonus_heal", 20},
                                                                  {"bonus_mech_time", 5},
                                                                  {"bonus_speed", 10}});
    auto& weapons = hero->characterInventory->weaponList;
    EXPECT_EQ(weapons[0]->damage, 27);  // 25 x 110 / 100 = 27.5, truncated
    EXPECT_EQ(weapons[1]->damage, 7);   // 7.7
    EXPECT_EQ(hero->characterHealth->maxHP, 130);
    EXPECT_EQ(hero->characterHealth->Hp(), 130);
    EXPECT_EQ(hero->characterHealth->bonusHeal, 20);
    EXPECT_FLOAT_EQ(hero->characterHealth->additionalHpDuration, 20.0f);
    EXPECT_NEAR(hero->characterMovement->moveSpeedMultiplier, 6.0f * 1.1f, 1e-5);
    // Applied a second time, the bonus would make 27 x 110 / 100 = 29.
    hero->characterStat->ApplyModel({{"bonus_attack", 10}});
    EXPECT_EQ(weapons[0]->damage, 27);
}

TEST_F(StatTest, AmmunitionBonusesMatchTheItemInAnyCase) {
    CharacterState* hero = Hero({{.ammoItem = "PDW_Grenade", .maxAmmo = 3},
                                 {.ammoItem = "PDW_Mine", .maxAmmo = 2, .isMineWeapon = true},
                                 {.ammoItem = "Default", .maxAmmo = -1}},
                                {{"bonus_ammo_pdw_grenade", 5}, {"bonus_ammo_", 9}, {"short", 4}});
    auto& weapons = hero->characterInventory->weaponList;
    // The key's ending matches PDW_Grenade without regard to case, so 3 + 5 = 8. The key with
    // nothing after its prefix and the one shorter than the prefix must change no weapon.
    EXPECT_EQ(weapons[0]->maxAmmo, 8);
    EXPECT_EQ(weapons[1]->maxAmmo, 2);
    EXPECT_EQ(static_cast<WeaponMine*>(weapons[1].get())->allowedMineCount,
              2);  // set for every ammunition key
    EXPECT_EQ(weapons[2]->maxAmmo, -1);
}

TEST_F(StatTest, StatSkills) {
    CharacterState* hero = Hero({{.damage = 10}}, {{"bonus_hp", 30}});
    CharacterStat& stat = *hero->characterStat;
    for (int i = 0; i < 3; ++i) stat.ApplyCharacterBonusStat("Attack_Bonus");
    EXPECT_EQ(hero->characterInventory->weaponList[0]->damage, 13);
    // Sixteen more calls make nineteen in all. Each has added 1 to the damage: 10 + 19 = 29.
    for (int i = 3; i < 19; ++i) stat.ApplyCharacterBonusStat("Attack_Bonus");
    EXPECT_EQ(hero->characterInventory->weaponList[0]->damage, 29);
    stat.ApplyCharacterBonusStat("Attack_Bonus");  // the twentieth adds 2
    EXPECT_EQ(hero->characterInventory->weaponList[0]->damage, 31);

    // The HP skill sets the maximum to 110, even below the hero's own 130, and does not recharge;
    // a heal then never lowers the HP that is above it.
    stat.ApplyCharacterBonusStat("Hp_Bonus");
    EXPECT_EQ(hero->characterHealth->maxHP, 110);
    EXPECT_EQ(hero->characterHealth->Hp(), 130);
    hero->characterHealth->ReceiveHeal(10);
    w.StepSeconds(0.2);
    EXPECT_EQ(hero->characterHealth->Hp(), 130);
    CharacterState* bot = w.Spawn(0, 1);
    bot->characterStat->ApplyCharacterBonusStat("Hp_Bonus");
    EXPECT_EQ(bot->characterHealth->maxHP, 110);
    // The bot's maximum rises from 100 to 110, but its HP stays where it was.
    EXPECT_EQ(bot->characterHealth->Hp(), 100);

    float speed = bot->characterMovement->moveSpeedMultiplier;
    bot->characterStat->ApplyCharacterBonusStat("Speed_Bonus");
    bot->characterStat->ApplyCharacterBonusStat("Speed_Bonus");
    // Two speed skills multiply, 1.02 x 1.02 = 1.0404. The tolerance is tight enough to tell this
    // from an added 4 percent.
    EXPECT_NEAR(bot->characterMovement->moveSpeedMultiplier, speed * 1.0404f, 1e-5);

    stat.ApplyCharacterBonusStat("Exp_Bonus");
    stat.ApplyCharacterBonusStat("Healing_Bonus");
    // An unknown skill name must pass without an error and leave the two flags set before it
    // alone.
    stat.ApplyCharacterBonusStat("Nonsense");
    EXPECT_TRUE(stat.doubleExp);
    EXPECT_TRUE(stat.doubleHealingProp);
}

}  // namespace
}  // namespace quillet
