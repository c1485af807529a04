#pragma once

#include <map>
#include <string>
#include <vector>

#include "services/room/wire/Value.h"

namespace quillet {

/// The three values a networked character is created with: its skin table ({"skinName": ...}),
/// its hero's stat bonuses and its character id. Any member can send anything, so reading never
/// trusts the shape: what is missing or of the wrong type reads as empty (or id 0) and is named
/// in `error`.
struct CharacterInstantiationData {
    std::map<std::string, std::string> skin;
    std::map<std::string, int> bonusList;
    int characterID = 0;

    std::string SkinName() const;

    /// The array to pass to RoomService::Instantiate.
    std::vector<room::Value> ToValues() const;
    /// Reads the array; `error` (may be null) gets the first problem found, empty when none.
    static CharacterInstantiationData From(const std::vector<room::Value>& data,
                                           std::string* error = nullptr);
    /// Element 2 alone: the character id (0 when missing or not an integer).
    static int CharacterIdOf(const std::vector<room::Value>& data);
};

}  // namespace quillet
