#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Fields.h"

namespace quillet {

/// PLACEHOLDER until the combat issue brings the real inventory (weapons, items, skills, firing).
/// It holds what the character components of this issue call: the weapons' numbers that hero
/// bonuses change, the rotating-shield flag, and the firing entry point of the player's control.
class CharacterInventory : public Component {
public:
    /// PLACEHOLDER for a weapon of the combat issue: only the values stat bonuses touch, under the
    /// names the weapon will have.
    struct WeaponSlot {
        int damage = 10;
        std::string ammoItem = "None";
        int maxAmmo = -1;
        bool isMineWeapon = false;
        int allowedMineCount = 0;

        int Damage() const { return damage; }
        void SetDamage(int v) { damage = v; }
        const std::string& AmmoItem() const { return ammoItem; }
        int MaxAmmo() const { return maxAmmo; }
        void SetMaxAmmo(int v) { maxAmmo = v; }
        bool IsMineWeapon() const { return isMineWeapon; }
        void SetAllowedMineCount(int v) { allowedMineCount = v; }
    };

    std::vector<WeaponSlot> weaponList;
    /// The owner's hero has the rotating shield (recreated after each respawn).
    bool checkRotateShield = false;
    /// Firing attempts so far (the real inventory fires the current weapon).
    int useWeaponCalls = 0;
    /// Times the rotating shield was (re)made.
    int rotateShieldTurnOns = 0;

    static void Describe(Fields<CharacterInventory>& f) {
        f.add("checkRotateShield", &CharacterInventory::checkRotateShield);
    }

    std::vector<WeaponSlot*> Weapons();
    bool CheckRotateShield() const { return checkRotateShield; }
    /// PLACEHOLDER: records the shield; the orbiting shield object comes with the combat issue.
    void TurnOnRotateShield();
    /// PLACEHOLDER: counts the attempt; the combat issue fires the current weapon.
    void UseWeapon() { ++useWeaponCalls; }
};

}  // namespace quillet
