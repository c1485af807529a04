/*
 * Replicates a character's current weapon index through CharacterEntry; for character 2 the key is
 * inventory2. With no entry yet the index reads 0, the same as a stored 0.
 */
#pragma once

#include "game/match/CharacterEntry.h"
#include "game/match/PlayerPropertyKeys.h"

namespace quillet {

/// "inventory": the index of a character's current weapon.
struct InventoryExtensions {
    static constexpr const char* inventoryKey = PlayerPropertyKeys::inventory;
    static void SetCurrentWeapon(const RoomMember& p, int id, int weaponId) {
        CharacterEntry::Write(p, inventoryKey, id, weaponId);
    }
    static int GetCurrentWeapon(const RoomMember& p, int id) {
        return CharacterEntry::Read(p, inventoryKey, id, 0);
    }
};

}  // namespace quillet
