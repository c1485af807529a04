#include "game/character/CharacterInventory.h"

namespace quillet {

std::vector<CharacterInventory::WeaponSlot*> CharacterInventory::Weapons() {
    std::vector<WeaponSlot*> out;
    for (auto& w : weaponList) out.push_back(&w);
    return out;
}

void CharacterInventory::TurnOnRotateShield() {
    checkRotateShield = true;
    ++rotateShieldTurnOns;
}

}  // namespace quillet
