/*
 * Turns bonus keys and skill names into changes on the character's health, inventory and movement
 * components. Creation data feeds ApplyModel, which runs once; five keys have fixed meanings there
 * and any other key is treated as an ammunition bonus. Skill picks go through
 * ApplyCharacterBonusStat, which has no such guard and may be called repeatedly. The components
 * are found in Awake, and a bonus whose component is missing is skipped.
 */
#include "game/character/CharacterStat.h"

#include <algorithm>
#include <cctype>

#include "engine/Machine.h"
#include "engine/TextFormat.h"
#include "game/character/CharacterHealth.h"
#include "game/character/CharacterInstantiationData.h"
#include "game/character/CharacterInventory.h"
#include "game/character/CharacterMovement.h"
#include "game/combat/Weapon.h"
#include "game/combat/WeaponMine.h"

namespace quillet {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Sizes are compared first because std::equal reads as many characters from b as a has. The
    // cast keeps tolower defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

void CharacterStat::Describe(Fields<CharacterStat>& f) {
    f.add("ammoBonusPrefixLength", &CharacterStat::ammoBonusPrefixLength)
        .add("skillHpBonus", &CharacterStat::skillHpBonus)
        .add("skillSpeedBonus", &CharacterStat::skillSpeedBonus);
}

void CharacterStat::Awake() {
    characterHealth = GetComponent<CharacterHealth>();
    characterInventory = GetComponent<CharacterInventory>();
    characterMovement = GetComponent<CharacterMovement>();
}

void CharacterStat::OnNetworkInstantiate(const InstantiateInfo& info) {
    ApplyModel(CharacterInstantiationData::From(info.data).bonusList);
}

void CharacterStat::ApplyModel(const std::map<std::string, int>& bonusList) {
    // Attack and ammunition bonuses build on current values, so a second run would compound them.
    // Even an empty list uses up the one run.
    if (isInited) return;
    isInited = true;
    for (const auto& [key, value] : bonusList) {
        if (key == "bonus_attack") {
            if (!characterInventory) continue;
            // The value is a percentage and the division drops the fraction: damage 33 with a
            // bonus of 10 gives 33 * 110 / 100 = 36. The 64-bit product cannot overflow before the
            // division.
            for (auto* w : characterInventory->Weapons())
                w->SetDamage(
                    static_cast<int>(static_cast<int64_t>(w->Damage()) * (value + 100) / 100));
        } else if (key == "bonus_hp") {
            if (characterHealth) characterHealth->ApplyBonusHP(value);
        } else if (key == "bonus_heal") {
            if (characterHealth) characterHealth->ApplyBonusHeal(value);
        } else if (key == "bonus_mech_time") {
            if (characterHealth) characterHealth->ApplyBonuAdditionalHPTime(value);
        } else if (key == "bonus_speed") {
            if (characterMovement) characterMovement->ApplyBonusSpeed(value);
        } else {
            ApplyAmmoBonus(key, value);
        }
    }
}

void CharacterStat::ApplyAmmoBonus(const std::string& key, int value) {
    if (!characterInventory) return;
    // The prefix counts text units, as every text length does.
    std::u16string units = ToUtf16(key);
    // With the default of 11, a 15-unit key names its item by the last 4 units; a key of 11 units
    // or fewer names none and raises no weapon's limit.
    bool namesItem = units.size() > static_cast<size_t>(std::max(ammoBonusPrefixLength, 0));
    std::string item = namesItem
                           ? FromUtf16(units.substr(static_cast<size_t>(ammoBonusPrefixLength)))
                           : std::string();
    for (auto* w : characterInventory->Weapons()) {
        if (namesItem && EqualsIgnoreCase(w->AmmoItem(), item)) w->SetMaxAmmo(w->MaxAmmo() + value);
        // Follows the raise so that a mine's allowance takes the new maximum; it is also set when
        // the key matched no item.
        if (auto* mine = dynamic_cast<WeaponMine*>(w)) mine->SetAllowedMineCount(w->MaxAmmo());
    }
}

void CharacterStat::ApplyAttackSkill() {
    ++attackBonusLevel;
    if (!characterInventory) return;
    int add = (100 + 5 * attackBonusLevel) / 100;
    for (auto* w : characterInventory->Weapons()) w->SetDamage(w->Damage() + add);
}

void CharacterStat::ApplyCharacterBonusStat(const std::string& bonusType) {
    if (bonusType == "Attack_Bonus") {
        ApplyAttackSkill();
    } else if (bonusType == "Hp_Bonus") {
        if (characterHealth) characterHealth->ApplyBonusHPWithoutRecharge(skillHpBonus);
    } else if (bonusType == "Speed_Bonus") {
        if (characterMovement) characterMovement->ApplyBonusSpeed(skillSpeedBonus);
    } else if (bonusType == "All_Bonus") {
        // Covers attack, HP and speed; the experience and healing flags keep their values.
        ApplyAttackSkill();
        if (characterHealth) characterHealth->ApplyBonusHPWithoutRecharge(skillHpBonus);
        if (characterMovement) characterMovement->ApplyBonusSpeed(skillSpeedBonus);
    } else if (bonusType == "Exp_Bonus") {
        doubleExp = true;
    } else if (bonusType == "Healing_Bonus") {
        doubleHealingProp = true;
    }
}

}  // namespace quillet
