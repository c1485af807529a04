#pragma once

#include "game/match/CharacterEntry.h"
#include "game/match/MatchTypes.h"
#include "game/match/PlayerPropertyKeys.h"

namespace quillet {

/// "team": a character's team, written by the master client into the owner's table.
struct TeamExtension {
    static constexpr const char* teamKey = PlayerPropertyKeys::team;
    static void SetTeam(const RoomMember& p, int id, CharacterTeamType t) {
        CharacterEntry::Write(p, teamKey, id, static_cast<int32_t>(t));
    }
    static CharacterTeamType GetTeam(const RoomMember& p, int id) {
        return static_cast<CharacterTeamType>(
            CharacterEntry::Read(p, teamKey, id, static_cast<int32_t>(CharacterTeamType::NONE)));
    }
};

}  // namespace quillet
