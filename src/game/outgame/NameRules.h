#pragma once

#include <string>
#include <string_view>

namespace quillet {

/// The rules for the names players type: their own nickname and a friend's. A name is taken in
/// its composed (NFC) form; it holds letters of any script, digits and spaces, and the combining
/// marks that follow a letter (the vowel signs of Devanagari or Thai); nothing else.
class NameRules {
public:
    /// The backend keeps display names up to 25 UTF-16 units, the "#0000" tail included.
    static constexpr int kMaxNicknameUnits = 20;
    static constexpr int kMinNameUnits = 2;
    static constexpr int kMinRoomNumberUnits = 4;

    /// The composed form (malformed UTF-8 comes back with U+FFFD in its place).
    static std::string Normalize(std::string_view utf8);
    /// Only letters, digits, spaces and marks after letters, at least one letter or digit.
    static bool OnlyNameCharacters(std::string_view utf8);
    /// A nickname the player may take: its composed form has 2 to 20 UTF-16 units of name
    /// characters.
    static bool IsValidNickname(std::string_view utf8);
    /// A friend's nickname as typed in the friend popup: 2 units or more of name characters.
    static bool IsValidFriendName(std::string_view utf8);
    /// The room number of a friend's room: at least four characters.
    static bool IsValidRoomNumber(std::string_view text);
    /// UTF-16 units of a text.
    static int Units(std::string_view utf8);
};

}  // namespace quillet
