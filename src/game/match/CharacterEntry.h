#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "services/room/RoomMember.h"

namespace quillet {

/// A replicated value of the wrong type in the game's own table (see CharacterEntry::Read).
class PropertyTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One per-character entry of a member's player properties: the key is the base name followed
/// by the character id in decimal ("hp0", "score_kill3"). The accessor classes are built on this.
struct CharacterEntry {
    static std::string Key(std::string_view baseName, int32_t characterId);
    /// The stored 32-bit integer; the default when the member is absent or the key missing. A
    /// value of another type sent by another member reads as the default (logged once per key);
    /// in the local member's own table it raises PropertyTypeError when the room service is strict.
    static int32_t Read(const RoomMember& member, std::string_view baseName, int32_t characterId,
                        int32_t fallback);
    /// Writes one entry into the member's table; nothing for an absent member.
    static void Write(const RoomMember& member, std::string_view baseName, int32_t characterId,
                      int32_t value);
};

}  // namespace quillet
