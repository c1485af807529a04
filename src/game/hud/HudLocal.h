#pragma once

#include "game/match/MatchTypes.h"

namespace quillet {

class CharacterState;
class Machine;
class RoomService;

/// What the HUD asks about the local player on every view.
struct HudLocal {
    /// The machine's room service, or null.
    static RoomService* Room(Machine& machine);
    /// The local player's own hero (character 0) while in a room, or null.
    static CharacterState* Hero(Machine& machine);
    /// The character's team (NONE without a team component).
    static CharacterTeamType TeamOf(CharacterState* character);
    /// The mode of the current match (UNSET outside one).
    static GameplayModeType Mode(Machine& machine);
};

}  // namespace quillet
