/*
 * Keeps a character's state as an integer entry of a room member, written and read by character id
 * through CharacterEntry, with casts to and from the enum.
 */
#pragma once

#include "game/match/CharacterEntry.h"
#include "game/match/MatchTypes.h"
#include "game/match/PlayerPropertyKeys.h"

namespace quillet {

/// "state": a character's life-cycle state; RESPAWNED when it has none.
struct StateExtensions {
    static constexpr const char* stateKey = PlayerPropertyKeys::state;
    static void SetState(const RoomMember& p, int id, CharacterStateType s) {
        CharacterEntry::Write(p, stateKey, id, static_cast<int32_t>(s));
    }
    static CharacterStateType GetState(const RoomMember& p, int id) {
        // The fallback is cast too, as entries are read as int32_t.
        return static_cast<CharacterStateType>(CharacterEntry::Read(
            p, stateKey, id, static_cast<int32_t>(CharacterStateType::RESPAWNED)));
    }
};

}  // namespace quillet
