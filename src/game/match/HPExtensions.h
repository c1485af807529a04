/*
 * Stores a character's health and additional health as two separate integers in its owner's
 * properties through CharacterEntry. For character 3 the keys are hp3 and hp_additional3. A
 * missing entry or an absent member reads as 0, and a write to an absent member does nothing.
 */
#pragma once

#include "game/match/CharacterEntry.h"
#include "game/match/PlayerPropertyKeys.h"

namespace quillet {

/// "hp" and "hp_additional" of a character in its owner's player properties.
struct HPExtensions {
    static constexpr const char* hpKey = PlayerPropertyKeys::hp;
    static constexpr const char* additionalHPKey = PlayerPropertyKeys::hpAdditional;
    static void SetHP(const RoomMember& p, int id, int v) {
        CharacterEntry::Write(p, hpKey, id, v);
    }
    static int GetHP(const RoomMember& p, int id) { return CharacterEntry::Read(p, hpKey, id, 0); }
    static void SetAdditionalHP(const RoomMember& p, int id, int v) {
        CharacterEntry::Write(p, additionalHPKey, id, v);
    }
    static int GetAdditionalHP(const RoomMember& p, int id) {
        return CharacterEntry::Read(p, additionalHPKey, id, 0);
    }
};

}  // namespace quillet
